#include "ffi/display/contexts.h"

#include "base/text.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <limits>
#include <span>

namespace velmor::core::ffi {
namespace {

using nlohmann::json;

constexpr std::size_t max_route_id_size = 128;
constexpr std::size_t max_source_id_size = 256;
constexpr std::array<std::string_view, 5> activity_kinds{"planning", "running", "needs_you",
                                                         "interrupted", "done"};
/// By the number of their `LiveActivityTaskStatus`.
constexpr std::array<std::string_view, 3> task_statuses{"pending", "active", "done"};

/// In the order in which the array forms give their values.
constexpr std::array display_keys{"pane",       "workspace",    "kind",   "summary", "engine",
                                  "session_id", "workspace_id", "tab_id", "pane_id"};
constexpr std::array task_keys{"subject", "status"};

/// Gives a discarded value for a text that is not JSON. A key that an object holds twice gets an
/// empty binary value, which no JSON text can have and which is of the wrong type for every field.
json parse(std::string_view text) {
    // The library would take these for a mark to skip and for the end of the text.
    if (text.starts_with("\xEF\xBB\xBF") || text.contains('\0'))
        return json(json::value_t::discarded);
    std::vector<std::vector<std::string>> keys_by_object;
    const auto mark_repeated_keys = [&](int, json::parse_event_t event, json& value) {
        if (event == json::parse_event_t::object_start) {
            keys_by_object.emplace_back();
        } else if (event == json::parse_event_t::key) {
            keys_by_object.back().push_back(value.get<std::string>());
        } else if (event == json::parse_event_t::object_end) {
            for (const std::string& key : keys_by_object.back()) {
                if (std::ranges::count(keys_by_object.back(), key) > 1)
                    value[key] = json::binary({});
            }
            keys_by_object.pop_back();
        }
        return true;
    };
    return json::parse(text, mark_repeated_keys, /*allow_exceptions=*/false);
}

/// Turns an array of values into the object that it stands for, and leaves anything else alone.
json named(const json& value, std::span<const char* const> keys) {
    if (!value.is_array() || value.size() > keys.size())
        return value;
    json object = json::object();
    for (std::size_t i = 0; i < value.size(); ++i)
        object[keys[i]] = value[i];
    return object;
}

bool read(const json& value, std::string& text) {
    if (value.is_string())
        text = value.get<std::string>();
    return value.is_string();
}

template <std::unsigned_integral T>
bool read(const json& value, T& number) {
    if (!value.is_number_unsigned() || value.get<std::uint64_t>() > std::numeric_limits<T>::max())
        return false;
    number = value.get<T>();
    return true;
}

template <class T>
bool read(const json& value, std::optional<T>& optional) {
    return value.is_null() || read(value, optional.emplace());
}

/// A status is its word, or an object whose only key is the word and whose value is null.
bool read(const json& value, LiveActivityTaskStatus& status) {
    std::string word;
    if (value.is_object() && value.size() == 1 && value.front().is_null())
        word = value.begin().key();
    else if (!read(value, word))
        return false;
    const auto found = std::ranges::find(task_statuses, word);
    if (found == task_statuses.end())
        return false;
    status = static_cast<LiveActivityTaskStatus>(found - task_statuses.begin());
    return true;
}

bool read(const json& value, std::vector<LiveActivityTask>& tasks);

bool required(const json& object, const char* key, auto& field) {
    return object.contains(key) && read(object[key], field);
}

bool optional(const json& object, const char* key, auto& field) {
    return !object.contains(key) || read(object[key], field);
}

bool read(const json& value, std::vector<LiveActivityTask>& tasks) {
    if (!value.is_array() || value.size() > MAX_TASK_WINDOW)
        return false;
    for (const json& each : value) {
        const json object = named(each, task_keys);
        LiveActivityTask& task = tasks.emplace_back();
        if (!required(object, "subject", task.subject) || !required(object, "status", task.status))
            return false;
    }
    return true;
}

bool bounded_display_identifier(std::string_view id, std::size_t max_size) {
    return !id.empty() && id.size() <= max_size && !has_control_character(id);
}

bool route_id(const json& object, const char* key, std::optional<std::string>& id) {
    if (!optional(object, key, id))
        return false;
    if (id && !bounded_display_identifier(*id, max_route_id_size))
        id.reset();
    return true;
}

bool source_id(const json& object, const char* key, std::string& id) {
    return required(object, key, id) && bounded_display_identifier(id, max_source_id_size);
}

/// Reads all but "pane_id", which in an activity belongs to the source.
bool read_display(const json& object, NotificationDisplayContext& display) {
    return required(object, "pane", display.pane) &&
           required(object, "workspace", display.workspace) &&
           required(object, "kind", display.kind) && required(object, "summary", display.summary) &&
           required(object, "engine", display.engine) &&
           route_id(object, "session_id", display.session_id) &&
           route_id(object, "workspace_id", display.workspace_id) &&
           route_id(object, "tab_id", display.tab_id);
}

bool read_source(const json& object, LiveActivityDisplayContext& activity) {
    return source_id(object, "pane_id", activity.pane_id) &&
           source_id(object, "engine_session_id", activity.engine_session_id) &&
           required(object, "epoch", activity.epoch) && activity.epoch != 0 &&
           required(object, "generation", activity.generation) && activity.generation != 0;
}

bool read_plan(const json& object, LiveActivityDisplayContext& activity) {
    return optional(object, "tasks", activity.tasks) &&
           optional(object, "tasks_done", activity.tasks_done) &&
           optional(object, "tasks_total", activity.tasks_total) &&
           optional(object, "tasks_window_start", activity.tasks_window_start);
}

} // namespace

std::optional<NotificationDisplayContext> read_alert_display(std::string_view plaintext) {
    const json object = named(parse(plaintext), display_keys);
    NotificationDisplayContext display;
    if (!read_display(object, display) || !route_id(object, "pane_id", display.pane_id))
        return std::nullopt;
    return display;
}

std::optional<LiveActivityDisplayContext> read_activity_display(std::string_view plaintext) {
    const json object = parse(plaintext);
    LiveActivityDisplayContext activity;
    if (!read_display(object, activity.display) || !read_source(object, activity) ||
        !read_plan(object, activity) ||
        !optional(object, "blocked_at_unix_seconds", activity.blocked_at_unix_seconds) ||
        std::ranges::count(activity_kinds, activity.display.kind) == 0)
        return std::nullopt;
    if (activity.blocked_at_unix_seconds == 0U)
        activity.blocked_at_unix_seconds.reset();
    return activity;
}

} // namespace velmor::core::ffi
