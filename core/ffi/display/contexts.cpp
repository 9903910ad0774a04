#include "ffi/display/contexts.h"

#include "base/text.h"
#include "ffi/display/json.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <span>

namespace velmor::core::ffi {
namespace {

using json::Value;
using Kind = json::Value::Kind;

constexpr std::size_t max_route_id_size = 128;
constexpr std::size_t max_source_id_size = 256;
constexpr std::array<std::string_view, 5> activity_kinds{"planning", "running", "needs_you",
                                                         "interrupted", "done"};
/// By the number of their `LiveActivityTaskStatus`.
constexpr std::array<std::string_view, 3> task_statuses{"pending", "active", "done"};

/// In the order in which the array forms give their values.
constexpr std::array<std::string_view, 9> display_keys{"pane",         "workspace", "kind",
                                                       "summary",      "engine",    "session_id",
                                                       "workspace_id", "tab_id",    "pane_id"};
constexpr std::array<std::string_view, 2> task_keys{"subject", "status"};

/// Turns an array of values into the object that it stands for, and leaves anything else alone.
Value named(const Value& value, std::span<const std::string_view> keys) {
    if (value.kind != Kind::Array || value.items.size() > keys.size())
        return value;
    Value object{.kind = Kind::Object};
    for (std::size_t i = 0; i < value.items.size(); ++i)
        object.members.push_back({std::string(keys[i]), value.items[i]});
    return object;
}

/// Finds the one value of `key`, or none when it is absent. Fails for a key given twice, and for
/// anything but an object.
bool find(const Value& object, std::string_view key, const Value*& found) {
    found = nullptr;
    if (object.kind != Kind::Object)
        return false;
    for (const json::Member& member : object.members) {
        if (member.key != key)
            continue;
        if (found)
            return false;
        found = &member.value;
    }
    return true;
}

bool read(const Value& value, std::string& text) {
    if (value.kind != Kind::String || !value.text)
        return false;
    text = *value.text;
    return true;
}

/// Only a plain integer: no sign, no fraction, no exponent.
template <std::unsigned_integral T>
bool read(const Value& value, T& number) {
    const std::string_view digits = value.number;
    if (value.kind != Kind::Number ||
        digits.find_first_not_of("0123456789") != std::string_view::npos)
        return false;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    return error == std::errc() && end == digits.data() + digits.size();
}

template <class T>
bool read(const Value& value, std::optional<T>& optional) {
    return value.kind == Kind::Null || read(value, optional.emplace());
}

/// A status is its word, or an object whose only key is the word and whose value is null.
bool read(const Value& value, LiveActivityTaskStatus& status) {
    std::string word;
    if (value.kind == Kind::Object && value.members.size() == 1 &&
        value.members.front().value.kind == Kind::Null)
        word = value.members.front().key;
    else if (!read(value, word))
        return false;
    const auto found = std::ranges::find(task_statuses, word);
    if (found == task_statuses.end())
        return false;
    status = static_cast<LiveActivityTaskStatus>(found - task_statuses.begin());
    return true;
}

bool read(const Value& value, std::vector<LiveActivityTask>& tasks);

bool required(const Value& object, std::string_view key, auto& field) {
    const Value* value = nullptr;
    return find(object, key, value) && value && read(*value, field);
}

bool optional(const Value& object, std::string_view key, auto& field) {
    const Value* value = nullptr;
    return find(object, key, value) && (!value || read(*value, field));
}

bool read(const Value& value, std::vector<LiveActivityTask>& tasks) {
    if (value.kind != Kind::Array || value.items.size() > MAX_TASK_WINDOW)
        return false;
    for (const Value& each : value.items) {
        const Value object = named(each, task_keys);
        LiveActivityTask& task = tasks.emplace_back();
        if (!required(object, "subject", task.subject) || !required(object, "status", task.status))
            return false;
    }
    return true;
}

bool bounded_display_identifier(std::string_view id, std::size_t max_size) {
    return !id.empty() && id.size() <= max_size && !has_control_character(id);
}

bool route_id(const Value& object, std::string_view key, std::optional<std::string>& id) {
    if (!optional(object, key, id))
        return false;
    if (id && !bounded_display_identifier(*id, max_route_id_size))
        id.reset();
    return true;
}

bool source_id(const Value& object, std::string_view key, std::string& id) {
    return required(object, key, id) && bounded_display_identifier(id, max_source_id_size);
}

/// Reads all but "pane_id", which in an activity belongs to the source.
bool read_display(const Value& object, NotificationDisplayContext& display) {
    return required(object, "pane", display.pane) &&
           required(object, "workspace", display.workspace) &&
           required(object, "kind", display.kind) && required(object, "summary", display.summary) &&
           required(object, "engine", display.engine) &&
           route_id(object, "session_id", display.session_id) &&
           route_id(object, "workspace_id", display.workspace_id) &&
           route_id(object, "tab_id", display.tab_id);
}

bool read_source(const Value& object, LiveActivityDisplayContext& activity) {
    return source_id(object, "pane_id", activity.pane_id) &&
           source_id(object, "engine_session_id", activity.engine_session_id) &&
           required(object, "epoch", activity.epoch) && activity.epoch != 0 &&
           required(object, "generation", activity.generation) && activity.generation != 0;
}

bool read_plan(const Value& object, LiveActivityDisplayContext& activity) {
    return optional(object, "tasks", activity.tasks) &&
           optional(object, "tasks_done", activity.tasks_done) &&
           optional(object, "tasks_total", activity.tasks_total) &&
           optional(object, "tasks_window_start", activity.tasks_window_start);
}

} // namespace

std::optional<NotificationDisplayContext> read_alert_display(std::string_view plaintext) {
    const auto document = json::parse(plaintext);
    if (!document)
        return std::nullopt;
    const Value object = named(*document, display_keys);
    NotificationDisplayContext display;
    if (!read_display(object, display) || !route_id(object, "pane_id", display.pane_id))
        return std::nullopt;
    return display;
}

std::optional<LiveActivityDisplayContext> read_activity_display(std::string_view plaintext) {
    const auto object = json::parse(plaintext);
    LiveActivityDisplayContext activity;
    if (!object || !read_display(*object, activity.display) || !read_source(*object, activity) ||
        !read_plan(*object, activity) ||
        !optional(*object, "blocked_at_unix_seconds", activity.blocked_at_unix_seconds) ||
        std::ranges::count(activity_kinds, activity.display.kind) == 0)
        return std::nullopt;
    if (activity.blocked_at_unix_seconds == 0U)
        activity.blocked_at_unix_seconds.reset();
    return activity;
}

} // namespace velmor::core::ffi
