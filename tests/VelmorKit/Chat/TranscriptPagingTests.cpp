#include "TranscriptFixture.h"
#include "support/FreeingSender.h"

namespace velmor::testing {
namespace {

using Target = ChatViewModel::ChatScrollTargetCases;

class Transcript : public TranscriptFixture {};

TEST_F(Transcript, NewestPageIsAskedForAndShownInItemOrder) {
    model.loadNewest(40);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(lastSubscribe(), (ChatSubscribe{.paneId = paneId, .epoch = epoch, .count = 40}));
    EXPECT_TRUE(model.isLoading());

    answer({assistantItem("c", 5, "five"), assistantItem("a", 3, "three"),
            assistantItem("b", 4, "four")},
           true);
    EXPECT_EQ(indexes(), (std::vector<std::uint64_t>{3, 4, 5}));
    EXPECT_FALSE(model.isLoading());
    EXPECT_TRUE(model.hasMoreBefore());
    EXPECT_EQ(model.model(), "m1");
    EXPECT_EQ(model.contextUsedTokens(), 10u);
    EXPECT_EQ(model.sessionId(), "session-1");
    ASSERT_TRUE(model.state());
    EXPECT_EQ(model.state()->subscriptionId, subscription);
    ASSERT_TRUE(model.scrollRequest());
    EXPECT_EQ(model.scrollRequest()->target, ChatViewModel::ChatScrollTarget(Target::Tail{}));
}

TEST_F(Transcript, EventsAppendReviseInPlaceAndInsertBeforeAnEqualIndex) {
    open({assistantItem("a", 1, "one"), assistantItem("b", 2, "two")});
    const auto firstDocument = model.rows()[0].document;
    ASSERT_TRUE(firstDocument);

    event({assistantItem("c", 3, "three")}, false, "m2", 33);
    EXPECT_EQ(ids(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(model.model(), "m2");
    EXPECT_EQ(model.contextUsedTokens(), 33u);

    // A newer revision of "b" stays at its place; "a" is unchanged and keeps its parse.
    event({assistantItem("b", 2, "two, revised", 2), assistantItem("a", 1, "one")});
    EXPECT_EQ(ids(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(model.rows()[1].revision, 2u);
    EXPECT_EQ(model.rows()[1].document->blocks()[0].plainText(), "two, revised");
    EXPECT_EQ(model.rows()[0].document, firstDocument);
}

TEST_F(Transcript, MergeOfOlderRowsInterleavesThemByIndex) {
    open({assistantItem("b", 4, "b"), assistantItem("c", 6, "c")}, true);
    model.loadOlderPage(10);
    EXPECT_EQ(lastSubscribe().beforeItem, 4u);
    EXPECT_EQ(lastSubscribe().subscriptionId, subscription);
    EXPECT_TRUE(model.isLoadingHistory());

    answer({assistantItem("a", 2, "a")}, false);
    EXPECT_EQ(ids(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_FALSE(model.isLoadingHistory());
    EXPECT_FALSE(model.hasMoreBefore());

    event({assistantItem("x", 5, "x")});
    EXPECT_EQ(ids(), (std::vector<std::string>{"a", "b", "x", "c"}));
}

TEST_F(Transcript, EmptyEventStillUpdatesModelAndTokens) {
    open({assistantItem("a", 1, "one")});
    const auto version = model.rowsVersionProperty().value();
    event({}, false, "m3", 99);
    EXPECT_EQ(model.model(), "m3");
    EXPECT_EQ(model.contextUsedTokens(), 99u);
    EXPECT_EQ(model.rowsVersionProperty().value(), version);
}

TEST_F(Transcript, IdenticalPageWakesNoRowObserver) {
    open({assistantItem("a", 1, "one"), userItem("u", 2)});
    const auto version = model.rowsVersionProperty().value();
    model.reloadLatest(50);
    answer({assistantItem("a", 1, "one"), userItem("u", 2)});
    EXPECT_EQ(model.rowsVersionProperty().value(), version);
    EXPECT_FALSE(model.needsRefresh());
}

// A reload may number the record afresh under the same generation: a row whose item moved is made
// again at its new place, not reused at its old one.
TEST_F(Transcript, RowWhoseItemMovedIsNotReused) {
    open({assistantItem("a", 1, "one"), assistantItem("b", 2, "two")});
    model.reloadLatest(50);
    answer({assistantItem("b", 0, "two"), assistantItem("a", 1, "one")});
    EXPECT_EQ(ids(), (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(indexes(), (std::vector<std::uint64_t>{0, 1}));
}

TEST_F(Transcript, ResetEventReplacesRowsAndEndsTheOutstandingRead) {
    open({assistantItem("a", 4, "a")}, true);
    model.loadOlderPage(10);
    ASSERT_TRUE(model.isLoadingHistory());
    model.readerMoved(300, true);
    ASSERT_TRUE(model.isAwayFromTail());

    event({assistantItem("n", 0, "new record")}, true);
    EXPECT_EQ(ids(), (std::vector<std::string>{"n"}));
    EXPECT_EQ(model.rows()[0].id.generation, generation);
    EXPECT_FALSE(model.isLoadingHistory());
    EXPECT_FALSE(model.isLoading());
    EXPECT_FALSE(model.isAwayFromTail());
    EXPECT_TRUE(model.hasMoreBefore());

    // The read is gone, so the answer that was asked for is stale.
    answer({assistantItem("old", 3, "old")});
    EXPECT_EQ(ids(), (std::vector<std::string>{"n"}));
}

TEST_F(Transcript, CorrelatedErrorRequiresRefreshAndOthersChangeNothing) {
    model.loadNewest(50);
    const auto request = lastSequence();
    model.receive({.seq = 90, .body = ErrorFrame{.inReplyTo = request + 5}});
    EXPECT_TRUE(model.isLoading());
    EXPECT_FALSE(model.needsRefresh());

    model.receive({.seq = 91, .body = ErrorFrame{.inReplyTo = request}});
    EXPECT_FALSE(model.isLoading());
    EXPECT_TRUE(model.needsRefresh());
    EXPECT_FALSE(model.historyNeedsReload());
}

// The link's send may run the application's connection callbacks, which may close the chat.
TEST_F(Transcript, MayBeFreedByTheSenderOfAPageRequest) {
    const std::function<void(ChatViewModel&)> reads[] = {
        [](ChatViewModel& transcript) { transcript.loadNewest(50); },
        [](ChatViewModel& transcript) { transcript.reloadLatest(50); },
    };
    for (const auto& read : reads) {
        for (const std::optional<std::uint64_t> written :
             {std::optional<std::uint64_t>(3), std::optional<std::uint64_t>()}) {
            std::unique_ptr<ChatViewModel> owned;
            owned = std::make_unique<ChatViewModel>(paneId, epoch, freeingSender(owned, written),
                                                    scheduler);
            read(*owned);
            EXPECT_FALSE(owned);
        }
    }
}

TEST_F(Transcript, AfterAFailedReadOnlyTheReloadIsSent) {
    writable = false;
    model.loadNewest(50);
    EXPECT_TRUE(model.needsRefresh());
    EXPECT_FALSE(model.isLoading());

    writable = true;
    model.loadNewest(50);
    EXPECT_TRUE(sent.empty());
    model.reloadLatest(50);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(model.isLoading());
    answer({assistantItem("a", 1, "one")});
    EXPECT_FALSE(model.needsRefresh());
    EXPECT_EQ(ids(), (std::vector<std::string>{"a"}));
}

TEST_F(Transcript, GapRequiresReloadAndKeepsRows) {
    open({assistantItem("a", 1, "one")}, true);
    ++sequence; // an event that never arrived
    event({assistantItem("c", 3, "three")});
    EXPECT_TRUE(model.needsRefresh());
    EXPECT_TRUE(model.historyNeedsReload());
    EXPECT_FALSE(model.state());
    EXPECT_FALSE(model.hasMoreBefore());
    EXPECT_EQ(ids(), (std::vector<std::string>{"a"}));

    const auto before = sent.size();
    model.loadNewest(50);
    model.loadOlderPage(50);
    EXPECT_EQ(sent.size(), before);
    model.reloadLatest(50);
    EXPECT_EQ(sent.size(), before + 1);
}

TEST_F(Transcript, EventOfMoreThan256ItemsIsAGap) {
    open({});
    std::vector<ChatItem> items;
    for (std::uint64_t index = 0; index < 257; ++index)
        items.push_back(userItem("u" + std::to_string(index), index));
    event(items);
    EXPECT_TRUE(model.needsRefresh());
    EXPECT_TRUE(model.rows().empty());
}

TEST_F(Transcript, OlderPageNeedsAHistoryRow) {
    open({tasksItem("t", 9)}, true);
    const auto before = sent.size();
    model.loadOlderPage(50);
    EXPECT_EQ(sent.size(), before);
}

TEST_F(Transcript, OlderHistoryKeepsThePinnedRowInPlace) {
    open({assistantItem("b", 10, "b"), assistantItem("c", 11, "c")}, true);
    model.requestItem("c");
    const auto token = model.scrollRequestToken();
    model.loadOlderPage(10);
    answer({assistantItem("a", 9, "a")}, true);
    ASSERT_TRUE(model.scrollRequest());
    EXPECT_EQ(model.scrollRequest()->target,
              ChatViewModel::ChatScrollTarget(Target::KeepPlace{11}));
    EXPECT_EQ(model.scrollRequest()->token, token + 1);
}

TEST_F(Transcript, TailIsFollowedOnlyWhenTheLastRowChanges) {
    open({assistantItem("a", 1, "one")});
    const auto token = model.scrollRequestToken();
    event({assistantItem("a", 1, "one, revised", 2)});
    EXPECT_EQ(model.scrollRequestToken(), token + 1);
    event({assistantItem("z", 0, "older")});
    EXPECT_EQ(model.scrollRequestToken(), token + 1);

    model.readerMoved(100, true);
    event({assistantItem("b", 2, "two")});
    EXPECT_EQ(model.scrollRequestToken(), token + 1);
}

TEST_F(Transcript, DisconnectKeepsRowsAndAdmitsTheNextRead) {
    open({assistantItem("a", 1, "one")});
    model.disconnect();
    EXPECT_TRUE(model.needsRefresh());
    EXPECT_FALSE(model.state());
    EXPECT_EQ(ids(), (std::vector<std::string>{"a"}));
    model.loadNewest(50);
    EXPECT_TRUE(model.isLoading());
}

// After a reconnection the newest page no longer meets the shown rows: older pages are staged
// until they do, and then everything appears at once.
TEST_F(Transcript, CatchUpStagesPagesUntilTheyMeetTheShownRows) {
    open({assistantItem("a", 1, "a"), assistantItem("b", 2, "b")});
    model.disconnect();
    model.loadNewest(50);
    answer({assistantItem("d", 4, "d"), assistantItem("e", 5, "e")}, true, "staged");
    EXPECT_EQ(ids(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(model.model(), "m1");
    EXPECT_FALSE(model.state()); // nothing may be sent into a record not yet bridged
    EXPECT_EQ(lastSubscribe().beforeItem, 4u);
    EXPECT_EQ(lastSubscribe().count, ChatViewModel::catchupPageCount);
    EXPECT_TRUE(model.isLoadingHistory());

    answer({assistantItem("a", 1, "a"), assistantItem("b", 2, "b"), assistantItem("c", 3, "c")},
           true, "caught up");
    EXPECT_EQ(ids(), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
    EXPECT_EQ(model.model(), "caught up");
    EXPECT_TRUE(model.state());
    EXPECT_FALSE(model.isLoading());
    EXPECT_FALSE(model.isLoadingHistory());
    EXPECT_FALSE(model.needsRefresh());
}

TEST_F(Transcript, UnsubscribeNamesThePane) {
    model.unsubscribe();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(std::get<Unsubscribe>(sent.back()), (Unsubscribe{.paneId = paneId}));
}

TEST_F(Transcript, PaneFactsGiveExitAmbientAndCard) {
    const Attention done{.paneId = paneId, .kind = AttentionKind::done, .summary = "done"};
    const Attention waiting{.paneId = paneId,
                            .kind = AttentionKind::needsYou,
                            .eventClass = AttentionEventClass::notification,
                            .summary = "Allow?",
                            .atUnixMs = 5,
                            .requestId = "r1"};
    const Attention elsewhere{.paneId = "pane-2", .kind = AttentionKind::needsYou};
    Pane pane{.paneId = paneId, .epoch = 3, .ambient = AmbientState::blocked};
    model.receive(
        {.seq = 1,
         .body = CatalogSnapshot{.panes = {pane}, .attention = {elsewhere, done, waiting}}});
    EXPECT_EQ(model.ambient(), AmbientState::blocked);
    EXPECT_EQ(model.permissionCard(),
              (ChatViewModel::PermissionCard{.paneId = paneId,
                                             .epoch = 3,
                                             .eventClass = AttentionEventClass::notification,
                                             .summary = "Allow?",
                                             .requestId = "r1",
                                             .atUnixMs = 5}));

    // A catalog without the pane changes nothing; an exit clears the card.
    model.receive({.seq = 2, .body = CatalogEvent{.snapshot = CatalogSnapshot{}}});
    EXPECT_TRUE(model.permissionCard());
    pane.exit = PaneExit{.observedUnixMs = 9};
    model.apply(pane, {waiting});
    EXPECT_FALSE(model.permissionCard());
    EXPECT_EQ(model.exit(), PaneExit{.observedUnixMs = 9});

    model.apply(Pane{.paneId = "pane-2", .ambient = AmbientState::done}, {});
    EXPECT_EQ(model.ambient(), AmbientState::blocked);
}

} // namespace
} // namespace velmor::testing
