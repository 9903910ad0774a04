#include "VelmorKit/Chat/HarnessCategory.h"

#include "VelmorKit/Chat/HarnessCompletion.h"
#include "VelmorPlatform/Text.h"

namespace velmor {
namespace {

bool admits(HarnessCategory category, HarnessEntryKind kind) {
    switch (category) {
    case HarnessCategory::all:
        return true;
    case HarnessCategory::commands:
        return kind == HarnessEntryKind::command;
    case HarnessCategory::skills:
        return kind == HarnessEntryKind::skill;
    case HarnessCategory::files:
        return kind == HarnessEntryKind::file || kind == HarnessEntryKind::resource;
    }
    return false;
}

std::string_view firstCharacter(std::string_view text) {
    return Text::prefix(text, 1);
}

} // namespace

std::string_view rawValue(HarnessCategory category) {
    switch (category) {
    case HarnessCategory::all:
        return "All";
    case HarnessCategory::commands:
        return "Commands";
    case HarnessCategory::skills:
        return "Skills";
    case HarnessCategory::files:
        return "Files";
    }
    return {};
}

std::optional<HarnessCategory> harnessCategory(std::string_view raw) {
    for (const HarnessCategory category : allHarnessCategories)
        if (rawValue(category) == raw)
            return category;
    return std::nullopt;
}

std::string discoveryQuery(HarnessCategory category, std::string_view search) {
    const bool referencesFiles = search.starts_with('@');
    if (category != HarnessCategory::files && !referencesFiles)
        return {};
    std::string_view rest = referencesFiles ? search.substr(1) : search;
    if (rest.empty())
        return "@";
    if (search.ends_with('/'))
        return referencesFiles ? std::string(search) : "@" + std::string(search);
    if (rest.starts_with('"'))
        return "search:" + HarnessCompletion::unquoted(rest);
    return "search:" + std::string(rest);
}

bool matches(HarnessCategory category, const HarnessEntry& entry, std::string_view search) {
    if (!admits(category, entry.kind))
        return false;
    if (const std::string_view first = firstCharacter(search);
        HarnessCompletion::isTrigger(first)) {
        const std::string_view trigger =
            entry.shortcut.empty() ? firstCharacter(entry.token) : std::string_view(entry.shortcut);
        if (trigger != first)
            return false;
        search.remove_prefix(first.size());
    }
    return search.empty() || Text::localizedContainsIgnoringCase(entry.label, search) ||
           Text::localizedContainsIgnoringCase(entry.token, search);
}

bool browsesDirectory(const HarnessEntry& entry) {
    switch (entry.activation) {
    case HarnessActivation::browse:
        return true;
    case HarnessActivation::unspecified:
        return entry.kind == HarnessEntryKind::file &&
               (entry.token.ends_with('/') || entry.token.ends_with("/\""));
    default:
        return false;
    }
}

bool insertsDraft(const HarnessEntry& entry) {
    return entry.activation == HarnessActivation::insert ||
           (entry.activation == HarnessActivation::unspecified &&
            entry.execution == HarnessExecution::draft);
}

std::string referencePath(const HarnessEntry& entry) {
    std::string_view rest = entry.token;
    if (rest.starts_with('@'))
        rest.remove_prefix(1);
    if (rest.starts_with('"') && browsesDirectory(entry) && rest.ends_with('/'))
        rest.remove_suffix(1);
    if (rest.starts_with('"'))
        return HarnessCompletion::unquoted(rest);
    return std::string(rest);
}

} // namespace velmor
