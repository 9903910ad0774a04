#include "ffi/guards/harness/session_validation.h"

#include "ffi/guards/checks.h"

#include <algorithm>

namespace velmor::core::ffi {
namespace {

constexpr std::size_t max_entries = 512;
constexpr std::size_t max_fields = 16;
constexpr std::size_t max_options = 256;
constexpr std::size_t max_id_bytes = 1024;
constexpr std::size_t max_label_bytes = 1024;
constexpr std::size_t max_text_bytes = 4096;

bool valid_value(const HarnessValue& value) {
    return is_identifier(value.id, max_id_bytes) && is_printable(value.value, max_text_bytes);
}

bool valid_shortcut(std::string_view shortcut) {
    return shortcut.empty() || shortcut == "$" || shortcut == "/" || shortcut == "@";
}

bool activation_suits_kind(const HarnessEntry& entry) {
    using enum HarnessEntryKind;
    if (entry.activation == HarnessActivation::OpenInteraction)
        return entry.kind == Command;
    if (entry.activation == HarnessActivation::Browse)
        return entry.kind == File || entry.kind == Resource;
    return true;
}

bool placement_suits_kind(const HarnessEntry& entry) {
    using enum HarnessEntryKind;
    if (entry.placement == HarnessPlacement::PromptStart)
        return entry.kind == Command || entry.kind == Skill;
    if (entry.placement == HarnessPlacement::Caret)
        return entry.kind == Skill || entry.kind == File || entry.kind == Resource;
    return true;
}

bool valid_entry(const HarnessEntry& entry) {
    return is_identifier(entry.id, max_id_bytes) && is_identifier(entry.token, max_id_bytes) &&
           valid_shortcut(entry.shortcut) && activation_suits_kind(entry) &&
           placement_suits_kind(entry) && entry.label.size() <= max_label_bytes &&
           entry.detail.size() <= max_text_bytes && entry.source.size() <= max_text_bytes &&
           entry.argument_hint.size() <= max_label_bytes;
}

bool valid_option(const HarnessOption& option) {
    return is_identifier(option.value, max_id_bytes) && option.label.size() <= max_label_bytes &&
           option.detail.size() <= max_text_bytes;
}

bool valid_field(const HarnessField& field) {
    return is_identifier(field.id, max_id_bytes) && field.label.size() <= max_label_bytes &&
           field.value.size() <= max_text_bytes && field.kind != HarnessFieldKind::Unspecified &&
           field.options.size() <= max_options &&
           std::ranges::all_of(field.options, valid_option) &&
           all_distinct(field.options, &HarnessOption::value);
}

bool valid_interaction(const HarnessInteraction& interaction) {
    if (interaction.status == HarnessInteractionStatus::TerminalRequired &&
        !interaction.terminal_command.starts_with('/'))
        return false;
    return is_identifier(interaction.id, max_id_bytes) && interaction.revision != 0 &&
           interaction.title.size() <= max_label_bytes &&
           interaction.detail.size() <= max_text_bytes &&
           interaction.scope.size() <= max_label_bytes &&
           is_printable(interaction.terminal_command, max_text_bytes) &&
           interaction.fields.size() <= max_fields &&
           std::ranges::all_of(interaction.fields, valid_field) &&
           all_distinct(interaction.fields, &HarnessField::id);
}

} // namespace

bool valid_action_id(std::string_view action_id) {
    return is_printable(action_id, max_id_bytes);
}

bool valid_values(const std::vector<HarnessValue>& values) {
    return values.size() <= max_fields && std::ranges::all_of(values, valid_value) &&
           all_distinct(values, &HarnessValue::id);
}

bool valid_reply(const HarnessReply& reply) {
    return reply.entries.size() <= max_entries && reply.detail.size() <= max_text_bytes &&
           std::ranges::all_of(reply.entries, valid_entry) &&
           all_distinct(reply.entries, &HarnessEntry::id) &&
           (!reply.interaction || valid_interaction(*reply.interaction));
}

} // namespace velmor::core::ffi
