#pragma once

#include "DuviduDesign/VelmorSemanticColor.h"
#include "VelmorCoreFFI/Records.h"
#include "VelmorKit/Chat/ChatToggleViewModel.h"
#include "VelmorKit/Chat/ChatTranscriptRow.h"
#include "VelmorKit/Views/VelmorChip.h"
#include "VelmorPlatform/Time.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmor {

/// The one line under a chat that says what its agent is doing, with its mark's colour.
struct VelmorChatActivity {
    std::string line;
    SemanticColor mark;

    bool operator==(const VelmorChatActivity&) const = default;
};

/// The wording of a pane's chrome, in one place: subtitles, chip rows, tool calls, the "needs
/// you" card and fixed hints. Every function is pure; the caller passes the time. An empty engine
/// is a plain terminal, named "Shell" in chips and "Agent" in sentences.
namespace VelmorPaneChrome {

/// "Term" or "Chat", and " · " and the place in the tree, or the host when there is none.
std::optional<std::string> terminalSubtitle(std::string_view hostName,
                                            const std::optional<std::string>& placeInTree);
std::optional<std::string> chatSubtitle(std::string_view hostName,
                                        const std::optional<std::string>& placeInTree);

std::vector<VelmorChip> terminalChips(std::string_view verifiedHostname, std::string_view engine,
                                      const std::optional<ChatActivity>& activity);
/// `observedUnixMs` is when the host saw the pane's process end.
std::vector<VelmorChip> exitedChips(std::string_view engine, std::uint64_t observedUnixMs,
                                    Date now);
std::vector<VelmorChip> reconnectingChips(std::string_view engine, Date reconnectingSince,
                                          std::optional<Date> lastConfirmedFrameAt, Date now);
std::vector<VelmorChip> chatChips(ChatToggleViewModel::Mode mode, std::string_view engine,
                                  std::uint64_t contextUsedTokens, bool isWorking,
                                  const std::optional<ChatActivity>& activity);

/// "compacted" when the agent compacted its context since the activity was observed, or at once.
std::optional<std::string> compactedLabel(const std::optional<ChatActivity>& activity);

/// The symbol of a tool, by its kind.
std::string_view toolGlyph(std::string_view name);
/// A shell tool is titled by its command alone.
std::string toolTitle(const ChatToolCard& tool);
/// The line counts, "+12 −3"; a count of 0 still shows.
std::optional<std::string> toolDiffstat(const ChatToolCard& tool);
/// The diffstat, or a shell tool's name when its title shows the command.
std::optional<std::string> toolMeta(const ChatToolCard& tool);

std::string needsYouTitle(std::string_view engine, AttentionEventClass eventClass);
/// What raised the request, and " · " and its age unless `atUnixMs` is 0.
std::string needsYouSource(AttentionEventClass eventClass, std::uint64_t atUnixMs, Date now);

/// Nothing while the agent neither works nor waits.
std::optional<VelmorChatActivity> chatActivityLine(std::string_view engine, AmbientState ambient,
                                                   bool isWaitingOnYou);

inline constexpr std::string_view reconnectingBody =
    "Showing the last confirmed Surface. Input stays off. Nothing is queued or retried.";
inline constexpr std::string_view reconnectReadyBody =
    "duvidud confirmed this exact pane and epoch. Input stays off until you reconnect. Nothing "
    "was queued or retried.";
inline constexpr std::string_view reconnectPendingBody =
    "One fresh Subscribe is out. The last confirmed Surface stays inert until its first full frame "
    "lands.";
/// In place of a terminal that was not opened because this phone already has as many of the host's
/// terminals open as one session holds; the host was not asked.
inline constexpr std::string_view tooManyTerminalsBody =
    "This phone already has four terminals open on this host. Close one of them to open this one.";
inline constexpr std::string_view needsYouChip = "needs you";
inline constexpr std::string_view needsYouFooter = "Open this pane's terminal to respond.";
inline constexpr std::string_view needsYouOpen = "Open";
inline constexpr std::string_view chatComposerHint = "Sends as one paste to the pane";
inline constexpr std::string_view chatScrollToTail = "Scroll to the newest message";
inline constexpr std::string_view unavailableHint = "Not available yet";
inline constexpr std::string_view inputOffHint = "Input is off for this pane";
inline constexpr std::string_view exitedRowHint = "Exited on the host; opens nothing";
inline constexpr std::string_view uploadingHint =
    "Uploading attachments \u2014 the message follows the last of them";

} // namespace VelmorPaneChrome

} // namespace velmor
