#include "VelmorKit/Views/VelmorPaneChrome.h"
#include "support/Bidi.h"

#include <gtest/gtest.h>

#include <chrono>

namespace velmor::testing {
namespace {

using namespace std::chrono_literals;
namespace chrome = VelmorPaneChrome;
using Mode = ChatToggleViewModel::Mode;

constexpr std::uint64_t nowMs = 1'800'000'000'000;
constexpr Date now = dateFromUnixMs(nowMs);

std::vector<std::string> identifiers(const std::vector<VelmorChip>& chips) {
    std::vector<std::string> ids;
    for (const auto& chip : chips)
        ids.push_back(chip.identifier);
    return ids;
}

TEST(PaneChrome, SubtitlesNameTheModeAndThePlace) {
    EXPECT_EQ(chrome::terminalSubtitle("studio", "web / api"), "Term · web / api");
    EXPECT_EQ(chrome::terminalSubtitle("studio", ""), "Term · studio");
    EXPECT_EQ(chrome::chatSubtitle("studio", std::nullopt), "Chat · studio");
    EXPECT_EQ(chrome::chatSubtitle("", std::nullopt), "Chat");
}

TEST(PaneChrome, KeepsTheHostsNameFromTurningTheChipRound) {
    const auto chips = chrome::terminalChips("\u05D0\u202E", "x", std::nullopt);
    EXPECT_TRUE(readsLeftToRight(chips.back().title, " verified")) << chips.back().title;
}

TEST(PaneChrome, KeepsTheHostsEngineFromTurningTheWordsAfterItRound) {
    constexpr std::string_view engine = "x\u202E";
    const std::string title = chrome::needsYouTitle(engine, AttentionEventClass::permissionRequest);
    EXPECT_TRUE(readsLeftToRight(title, " wants to run")) << title;
    const auto activity = chrome::chatActivityLine(engine, AmbientState::working, true);
    ASSERT_TRUE(activity);
    EXPECT_TRUE(readsLeftToRight(activity->line, " is working · waiting on your answer"))
        << activity->line;
}

TEST(PaneChrome, TerminalChipsNameTheEngineAndTheVerifiedHost) {
    const auto shell = chrome::terminalChips("", "", std::nullopt);
    ASSERT_EQ(shell.size(), 1u);
    EXPECT_EQ(shell[0].title, "Terminal · Shell");
    EXPECT_EQ(shell[0].leading, VelmorChip::Leading(VelmorChip::Engine{EngineMark::terminal}));
    EXPECT_EQ(shell[0].fill, VelmorChipFill::plain);
    EXPECT_TRUE(shell[0].isChoice);

    const auto unknown = chrome::terminalChips("studio", "x", ChatActivity{.compactedAtUnixMs = 1});
    EXPECT_EQ(identifiers(unknown),
              (std::vector<std::string>{"terminal.chip.engine", "chat.chip.compacted",
                                        "terminal.chip.verified"}));
    EXPECT_EQ(unknown[0].title, "Terminal · x");
    EXPECT_EQ(unknown[0].fill, VelmorChipFill::plain);
    EXPECT_EQ(unknown[2].title, "studio verified");
    EXPECT_EQ(unknown[2].leading, VelmorChip::Leading(VelmorChip::Symbol{"checkmark.shield"}));
    EXPECT_EQ(unknown[2].fill, VelmorChipFill::sage);
    EXPECT_EQ(unknown[2].typography, VelmorTextStyle::monoSmall);

    EXPECT_EQ(chrome::terminalChips("", "claude", std::nullopt)[0].fill, VelmorChipFill::claude);
}

TEST(PaneChrome, CompactedOnlyWhenNotBeforeTheObservation) {
    const std::pair<ChatActivity, bool> cases[] = {
        {{.observedAtUnixMs = 5, .compactedAtUnixMs = 0}, false},
        {{.observedAtUnixMs = 5, .compactedAtUnixMs = 4}, false},
        {{.observedAtUnixMs = 5, .compactedAtUnixMs = 5}, true},
        {{.observedAtUnixMs = 0, .compactedAtUnixMs = UINT64_MAX}, true},
    };
    for (const auto& [activity, compacted] : cases) {
        EXPECT_EQ(chrome::compactedLabel(activity).has_value(), compacted);
        EXPECT_EQ(chrome::chatChips(Mode::chat, "", 0, false, activity).size(),
                  compacted ? 3u : 2u);
    }
    EXPECT_EQ(chrome::compactedLabel(ChatActivity{.compactedAtUnixMs = 1}), "compacted");
    EXPECT_EQ(chrome::compactedLabel(std::nullopt), std::nullopt);
}

TEST(PaneChrome, ExitedAndReconnectingChipsCarryTheirAges) {
    const auto agent = chrome::exitedChips("x", nowMs - 90'000, now);
    EXPECT_EQ(identifiers(agent),
              (std::vector<std::string>{"pane.exited.chip.agent", "pane.exited.chip.state",
                                        "pane.exited.chip.frame"}));
    EXPECT_EQ(agent[0].title, "Agent · x");
    EXPECT_EQ(agent[1].title, "Exited");
    EXPECT_EQ(agent[2].title, "final frame · 1m");
    EXPECT_EQ(agent[2].typography, VelmorTextStyle::monoSmall);

    const auto terminal = chrome::exitedChips("", UINT64_MAX, now);
    EXPECT_EQ(terminal[0].identifier, "pane.exited.chip.terminal");
    EXPECT_EQ(terminal[0].title, "Terminal");
    EXPECT_EQ(terminal[2].title, "final frame · 0s");

    const auto waiting = chrome::reconnectingChips("codex", now - 7200s, std::nullopt, now);
    EXPECT_EQ(waiting[0].identifier, "pane.reconnecting.chip.agent");
    EXPECT_EQ(waiting[0].title, "Agent · Codex");
    EXPECT_EQ(waiting[0].fill, VelmorChipFill::codex);
    EXPECT_EQ(waiting[1].title, "reconnecting · 2h");
    EXPECT_EQ(waiting[1].fill, VelmorChipFill::ember);
    EXPECT_EQ(waiting[2].title, "last frame · 2h");
    EXPECT_EQ(chrome::reconnectingChips("", now - 5s, now - 3 * 86'400s, now)[2].title,
              "last frame · 3d");
}

TEST(PaneChrome, ChatChipsSelectTheModeAndRoundTheContext) {
    const auto chat = chrome::chatChips(Mode::chat, "claude", 1'500, true, std::nullopt);
    EXPECT_EQ(identifiers(chat),
              (std::vector<std::string>{"chat.chip.term", "chat.chip.chat", "chat.chip.context",
                                        "chat.chip.working"}));
    EXPECT_EQ(chat[0].fill, VelmorChipFill::plain);
    EXPECT_FALSE(chat[0].isSelected);
    EXPECT_EQ(chat[1].fill, VelmorChipFill::claude);
    EXPECT_TRUE(chat[1].isSelected);
    EXPECT_EQ(chat[2].title, "2k used");
    EXPECT_EQ(chat[3].fill, VelmorChipFill::working);

    const auto terminal = chrome::chatChips(Mode::terminal, "codex", 0, false, {});
    EXPECT_TRUE(terminal[0].isSelected);
    EXPECT_EQ(terminal[0].fill, VelmorChipFill::codex);
    EXPECT_EQ(terminal[1].fill, VelmorChipFill::plain);

    const std::pair<std::uint64_t, const char*> contexts[] = {
        {1, "<1k used"},
        {499, "<1k used"},
        {500, "1k used"},
        {1'499, "1k used"},
        {UINT64_MAX, "18446744073709552k used"}};
    for (const auto& [tokens, title] : contexts)
        EXPECT_EQ(chrome::chatChips(Mode::chat, "", tokens, false, {})[2].title, title);
}

TEST(PaneChrome, ToolCallsAreWordedByTheirKind) {
    struct Case {
        ChatToolCard tool;
        std::string_view glyph;
        std::string title;
        std::optional<std::string> meta;
    };
    const Case cases[] = {
        {{"Bash", "make test"}, "terminal", "make test", "Bash"},
        {{"Bash", ""}, "terminal", "Bash", std::nullopt},
        {{"Edit", "a.cpp", 12, 3}, "square.and.pencil", "Edit a.cpp", "+12 −3"},
        {{"apply_patch", "", 0, std::nullopt}, "square.and.pencil", "apply_patch", "+0"},
        {{"Write", "b", std::nullopt, 4}, "square.and.pencil", "Write b", "−4"},
        {{"VIEW", "c"}, "doc.text", "VIEW c", std::nullopt},
        {{"glob", "*.h"}, "magnifyingglass", "glob *.h", std::nullopt},
        {{"Command", "ls", 1, 1}, "terminal", "ls", "+1 −1"},
        {{"WebFetch", "<b>x</b>"}, "wrench.and.screwdriver", "WebFetch <b>x</b>", std::nullopt},
    };
    for (const auto& [tool, glyph, title, meta] : cases) {
        EXPECT_EQ(chrome::toolGlyph(tool.name), glyph) << tool.name;
        EXPECT_EQ(chrome::toolTitle(tool), title) << tool.name;
        EXPECT_EQ(chrome::toolMeta(tool), meta) << tool.name;
    }
    EXPECT_EQ(chrome::toolDiffstat({"Bash", "ls"}), std::nullopt);
}

TEST(PaneChrome, NeedsYouWordsTheEngineAndTheSource) {
    EXPECT_EQ(chrome::needsYouTitle("codex", AttentionEventClass::permissionRequest),
              "Codex wants to run");
    EXPECT_EQ(chrome::needsYouTitle("", AttentionEventClass::notification),
              "Agent needs your input");
    EXPECT_EQ(chrome::needsYouTitle("claude", AttentionEventClass::unspecified),
              "Claude Code needs your attention");

    EXPECT_EQ(chrome::needsYouSource(AttentionEventClass::unspecified, 0, now), "Structured event");
    EXPECT_EQ(chrome::needsYouSource(AttentionEventClass::permissionRequest, nowMs - 5'000, now),
              "PermissionRequest hook · 5s");
    EXPECT_EQ(chrome::needsYouSource(AttentionEventClass::notification, 1, now),
              "Notification hook · 20833d");
}

TEST(PaneChrome, ActivityLineSaysWhoWorksAndWhoWaits) {
    EXPECT_EQ(chrome::chatActivityLine("claude", AmbientState::idle, false), std::nullopt);
    EXPECT_EQ(chrome::chatActivityLine("claude", AmbientState::blocked, true),
              (VelmorChatActivity{"waiting on your answer", VelmorSemanticColor::ember}));
    EXPECT_EQ(chrome::chatActivityLine("claude", AmbientState::working, true),
              (VelmorChatActivity{"Claude Code is working · waiting on your answer",
                                  VelmorSemanticColor::accent}));
    EXPECT_EQ(chrome::chatActivityLine("", AmbientState::working, false)->line, "Agent is working");
}

} // namespace
} // namespace velmor::testing
