#include "VelmorKit/Chat/ChatToggleViewModel.h"
#include "VelmorKit/Chat/ComposerState.h"

#include <gtest/gtest.h>

namespace velmor {
namespace {

Pane pane(std::string engine = "claude", std::uint64_t epoch = 3) {
    Pane row;
    row.paneId = "p1";
    row.epoch = epoch;
    row.engine = std::move(engine);
    return row;
}

Attention item(std::string paneId, AttentionKind kind) {
    Attention attention;
    attention.paneId = std::move(paneId);
    attention.kind = kind;
    attention.epoch = 99;
    return attention;
}

TEST(ComposerStateTests, FirstMatchWins) {
    Pane tombstone = pane();
    tombstone.exit = PaneExit{};
    const std::vector needsYou{item("p1", AttentionKind::needsYou)};
    EXPECT_EQ(deriveComposerState(tombstone, needsYou, true, true), ComposerState::exited);
    EXPECT_EQ(deriveComposerState(pane(), needsYou, true, true), ComposerState::readOnly);
    EXPECT_EQ(deriveComposerState(pane(), needsYou, true, false), ComposerState::reconnecting);
    EXPECT_EQ(deriveComposerState(pane(), needsYou, false, false), ComposerState::needsYou);
    const std::vector other{item("p1", AttentionKind::done), item("p2", AttentionKind::needsYou)};
    EXPECT_EQ(deriveComposerState(pane(), other, false, false), ComposerState::working);
}

TEST(ComposerStateTests, ChatOnlyForAgentPanesOfTheSameEpoch) {
    ChatToggleViewModel toggle(pane(""));
    EXPECT_FALSE(toggle.isAgentPane());
    toggle.select(ChatToggleViewModel::Mode::chat);
    EXPECT_EQ(toggle.mode(), ChatToggleViewModel::Mode::terminal);

    toggle.apply(pane("codex", 4)); // a replaced process is another pane
    EXPECT_FALSE(toggle.isAgentPane());
    toggle.apply(pane("codex"));
    toggle.select(ChatToggleViewModel::Mode::chat);
    EXPECT_EQ(toggle.mode(), ChatToggleViewModel::Mode::chat);

    toggle.apply(pane(""));
    EXPECT_FALSE(toggle.isAgentPane());
    EXPECT_EQ(toggle.mode(), ChatToggleViewModel::Mode::terminal);
}

} // namespace
} // namespace velmor
