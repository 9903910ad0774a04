#pragma once

#include "VelmorCoreFFI/Records.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace velmor {

/// The four lists under which a pane's harness catalog is shown.
enum class HarnessCategory : std::uint8_t { all, commands, skills, files };

inline constexpr std::array<HarnessCategory, 4> allHarnessCategories{
    HarnessCategory::all, HarnessCategory::commands, HarnessCategory::skills,
    HarnessCategory::files};

/// "All", "Commands", "Skills", "Files".
std::string_view rawValue(HarnessCategory category);

/// The category of exactly one of the raw values (case counts), or nothing.
std::optional<HarnessCategory> harnessCategory(std::string_view rawValue);

/// The Discover query that answers what the user typed: empty for the command and skill catalog,
/// "@" or "@" and a folder ending in "/" for a listing, "search:" and the unquoted text for a file
/// search. Only the files category, or a search that starts with "@", reaches the files.
std::string discoveryQuery(HarnessCategory category, std::string_view search);

/// Whether the category shows the entry for the search: a leading trigger must be the entry's own
/// (its shortcut, or else the first character of its token), and the rest must occur in its label
/// or token, by the user's locale and without regard to case.
bool matches(HarnessCategory category, const HarnessEntry& entry, std::string_view search);

/// Whether choosing the entry opens a folder. Without a stated activation, a file entry whose
/// token ends in "/" (inside or before a closing quote) does.
bool browsesDirectory(const HarnessEntry& entry);

/// Whether choosing the entry puts its token into the draft.
bool insertsDraft(const HarnessEntry& entry);

/// The plain path that a file entry's token names.
std::string referencePath(const HarnessEntry& entry);

} // namespace velmor
