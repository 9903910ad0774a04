#include "VelmorKit/Views/VelmorPaneChrome.h"

#include "VelmorKit/Common/AgeTexts.h"
#include "VelmorKit/Common/EngineMark.h"
#include "VelmorPlatform/Text.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <utility>

namespace velmor::VelmorPaneChrome {
namespace {

constexpr std::string_view separator = " \u00B7 ";
constexpr std::string_view compacted = "compacted";
constexpr std::uint64_t tokensPerK = 1000;

std::string engineName(std::string_view engine) {
    return engine.empty() ? "Shell" : EngineMark::displayName(engine);
}

// The host names an engine that the phone doesn't know in its own words, which come before the
// phone's.
std::string engineWord(std::string_view engine) {
    return engine.empty() ? "Agent" : Text::isolated(EngineMark::displayName(engine));
}

VelmorChipFill engineFill(std::string_view engine) {
    return VelmorChipFill::engine(EngineMark(engine));
}

VelmorChip::Leading engineLeading(std::string_view engine) {
    return VelmorChip::Engine{EngineMark(engine)};
}

std::string age(std::uint64_t sinceUnixMs, Date now) {
    return InboxAgeBadge::string(sinceUnixMs, now);
}

std::optional<std::string> paneSubtitle(std::string_view mode, std::string_view hostName,
                                        const std::optional<std::string>& placeInTree) {
    const std::string_view place =
        placeInTree && !placeInTree->empty() ? std::string_view(*placeInTree) : hostName;
    if (place.empty())
        return std::string(mode);
    return fmt::format("{}{}{}", mode, separator, Text::isolated(place));
}

bool hasCompacted(const std::optional<ChatActivity>& activity) {
    return activity && activity->compactedAtUnixMs != 0 &&
           activity->compactedAtUnixMs >= activity->observedAtUnixMs;
}

VelmorChip compactedChip() {
    return {.identifier = "chat.chip.compacted", .title = std::string(compacted)};
}

std::optional<std::string> contextBadge(std::uint64_t usedTokens) {
    if (usedTokens == 0)
        return std::nullopt;
    const std::uint64_t k = usedTokens / tokensPerK + (usedTokens % tokensPerK >= tokensPerK / 2);
    return k == 0 ? std::string("<1k used") : fmt::format("{}k used", k);
}

/// The first chip of an exited or reconnecting pane: the agent, or the plain terminal.
VelmorChip paneChip(std::string_view prefix, std::string_view engine) {
    const bool isAgent = !engine.empty();
    return {.identifier = fmt::format("{}.chip.{}", prefix, isAgent ? "agent" : "terminal"),
            .title = isAgent ? fmt::format("Agent{}{}", separator, EngineMark::displayName(engine))
                             : std::string("Terminal"),
            .leading = engineLeading(engine),
            .fill = isAgent ? engineFill(engine) : VelmorChipFill::plain};
}

bool isShellTool(std::string_view lowered) {
    constexpr std::array<std::string_view, 4> shells{"bash", "shell", "run", "command"};
    return std::ranges::find(shells, lowered) != shells.end();
}

std::string lowered(std::string_view name) {
    return Text::lowercased(name);
}

} // namespace

std::optional<std::string> terminalSubtitle(std::string_view hostName,
                                            const std::optional<std::string>& placeInTree) {
    return paneSubtitle("Term", hostName, placeInTree);
}

std::optional<std::string> chatSubtitle(std::string_view hostName,
                                        const std::optional<std::string>& placeInTree) {
    return paneSubtitle("Chat", hostName, placeInTree);
}

std::vector<VelmorChip> terminalChips(std::string_view verifiedHostname, std::string_view engine,
                                      const std::optional<ChatActivity>& activity) {
    std::vector<VelmorChip> chips{
        {.identifier = "terminal.chip.engine",
         .title = fmt::format("Terminal{}{}", separator, engineName(engine)),
         .leading = engineLeading(engine),
         .fill = engineFill(engine),
         .isChoice = true}};
    if (hasCompacted(activity))
        chips.push_back(compactedChip());
    if (!verifiedHostname.empty())
        chips.push_back({.identifier = "terminal.chip.verified",
                         .title = fmt::format("{} verified", Text::isolated(verifiedHostname)),
                         .leading = VelmorChip::Symbol{"checkmark.shield"},
                         .fill = VelmorChipFill::sage,
                         .typography = VelmorTextStyle::monoSmall,
                         .isChoice = true});
    return chips;
}

std::vector<VelmorChip> exitedChips(std::string_view engine, std::uint64_t observedUnixMs,
                                    Date now) {
    return {paneChip("pane.exited", engine),
            {.identifier = "pane.exited.chip.state", .title = "Exited"},
            {.identifier = "pane.exited.chip.frame",
             .title = fmt::format("final frame{}{}", separator, age(observedUnixMs, now)),
             .typography = VelmorTextStyle::monoSmall}};
}

std::vector<VelmorChip> reconnectingChips(std::string_view engine, Date reconnectingSince,
                                          std::optional<Date> lastConfirmedFrameAt, Date now) {
    const Date frameAt = lastConfirmedFrameAt.value_or(reconnectingSince);
    return {
        paneChip("pane.reconnecting", engine),
        {.identifier = "pane.reconnecting.chip.state",
         .title = fmt::format("reconnecting{}{}", separator, age(unixMs(reconnectingSince), now)),
         .fill = VelmorChipFill::ember},
        {.identifier = "pane.reconnecting.chip.frame",
         .title = fmt::format("last frame{}{}", separator, age(unixMs(frameAt), now)),
         .typography = VelmorTextStyle::monoSmall}};
}

std::vector<VelmorChip> chatChips(ChatToggleViewModel::Mode mode, std::string_view engine,
                                  std::uint64_t contextUsedTokens, bool isWorking,
                                  const std::optional<ChatActivity>& activity) {
    const auto toggle = [&](std::string_view identifier, std::string_view title,
                            ChatToggleViewModel::Mode chipMode) {
        const bool selected = mode == chipMode;
        return VelmorChip{.identifier = std::string(identifier),
                          .title = std::string(title),
                          .fill = selected ? engineFill(engine) : VelmorChipFill::plain,
                          .isChoice = true,
                          .isSelected = selected};
    };
    std::vector<VelmorChip> chips{
        toggle("chat.chip.term", "Term", ChatToggleViewModel::Mode::terminal),
        toggle("chat.chip.chat", "Chat", ChatToggleViewModel::Mode::chat)};
    if (auto context = contextBadge(contextUsedTokens))
        chips.push_back({.identifier = "chat.chip.context",
                         .title = std::move(*context),
                         .typography = VelmorTextStyle::monoSmall});
    if (isWorking)
        chips.push_back({.identifier = "chat.chip.working",
                         .title = "working",
                         .fill = VelmorChipFill::working});
    if (hasCompacted(activity))
        chips.push_back(compactedChip());
    return chips;
}

std::optional<std::string> compactedLabel(const std::optional<ChatActivity>& activity) {
    return hasCompacted(activity) ? std::optional(std::string(compacted)) : std::nullopt;
}

std::string_view toolGlyph(std::string_view name) {
    const std::string tool = lowered(name);
    if (isShellTool(tool))
        return "terminal";
    for (std::string_view edit : {"edit", "multiedit", "write", "update", "apply_patch"})
        if (tool == edit)
            return "square.and.pencil";
    if (tool == "read" || tool == "view")
        return "doc.text";
    if (tool == "grep" || tool == "glob" || tool == "search")
        return "magnifyingglass";
    return "wrench.and.screwdriver";
}

std::string toolTitle(const ChatToolCard& tool) {
    if (tool.target.empty())
        return tool.name;
    if (isShellTool(lowered(tool.name)))
        return tool.target;
    return fmt::format("{} {}", tool.name, tool.target);
}

std::optional<std::string> toolDiffstat(const ChatToolCard& tool) {
    if (tool.added && tool.removed)
        return fmt::format("+{} \u2212{}", *tool.added, *tool.removed);
    if (tool.added)
        return fmt::format("+{}", *tool.added);
    if (tool.removed)
        return fmt::format("\u2212{}", *tool.removed);
    return std::nullopt;
}

std::optional<std::string> toolMeta(const ChatToolCard& tool) {
    if (auto diffstat = toolDiffstat(tool))
        return diffstat;
    if (isShellTool(lowered(tool.name)) && !tool.target.empty())
        return tool.name;
    return std::nullopt;
}

std::string needsYouTitle(std::string_view engine, AttentionEventClass eventClass) {
    const std::string_view ask = [&] {
        switch (eventClass) {
        case AttentionEventClass::permissionRequest:
            return " wants to run";
        case AttentionEventClass::notification:
            return " needs your input";
        default:
            return " needs your attention";
        }
    }();
    return engineWord(engine).append(ask);
}

std::string needsYouSource(AttentionEventClass eventClass, std::uint64_t atUnixMs, Date now) {
    std::string source = [&] {
        switch (eventClass) {
        case AttentionEventClass::permissionRequest:
            return "PermissionRequest hook";
        case AttentionEventClass::notification:
            return "Notification hook";
        default:
            return "Structured event";
        }
    }();
    if (atUnixMs != 0)
        source.append(separator).append(age(atUnixMs, now));
    return source;
}

std::optional<VelmorChatActivity> chatActivityLine(std::string_view engine, AmbientState ambient,
                                                   bool isWaitingOnYou) {
    const bool working = ambient == AmbientState::working;
    std::vector<std::string> parts;
    if (working)
        parts.push_back(engineWord(engine) + " is working");
    if (isWaitingOnYou)
        parts.emplace_back("waiting on your answer");
    if (parts.empty())
        return std::nullopt;
    return VelmorChatActivity{.line = fmt::format("{}", fmt::join(parts, separator)),
                              .mark = working ? VelmorSemanticColor::accent
                                              : VelmorSemanticColor::ember};
}

} // namespace velmor::VelmorPaneChrome
