#include "VelmorKit/Chat/ChatComposer.h"
#include "VelmorKit/Chat/ChatViewModel.h"

#include "ComposerFixtures.h"
#include "support/FreeingSender.h"

#include <thread>

namespace velmor {
namespace {

using namespace velmor::testing;
using Status = ChatSubmissionStatus;

class ComposerChatTests : public ComposerTest {
protected:
    /// A harness command that opens an interaction.
    const HarnessEntry form{.id = "form",
                            .token = "/config",
                            .kind = HarnessEntryKind::command,
                            .activation = HarnessActivation::openInteraction};

    ChatComposer& rich() {
        composer.bind(readyState());
        return composer;
    }

    Ack ackFor(std::uint64_t sequence) {
        Ack ack;
        ack.inReplyTo = sequence;
        ack.paneId = std::string(paneId);
        return ack;
    }

    /// Leaves one unknown send of `text` behind and reviews it into a recovery draft.
    void saveRecoveryDraft(const std::string& text, std::vector<std::string> assets = {}) {
        sent.writable = false;
        composer.setDraft(text);
        EXPECT_FALSE(composer.submitDraft(assets));
        sent.writable = true;
        composer.reviewSubmission();
        composer.setDraft("");
    }
};

TEST_F(ComposerChatTests, TerminalModeSendsPlainPastesAndLearnsOnlyOfStaleness) {
    composer.setDraft("ls -la");
    EXPECT_TRUE(composer.canSubmit());
    EXPECT_TRUE(composer.submitDraft({"asset-ignored"}));
    const auto& message = sent.last<ChatSend>();
    EXPECT_EQ(message.text, "ls -la");
    EXPECT_EQ(message.sessionId, "");
    EXPECT_EQ(message.generation, 0u);
    EXPECT_TRUE(message.assetIds.empty());
    EXPECT_EQ(composer.draft(), "");
    EXPECT_FALSE(composer.submit("x", {"a1"}, std::nullopt, [] { return true; }));

    composer.receive(frame(errorFor(sent.lastSequence() + 50, ErrorCode::stale)));
    EXPECT_FALSE(composer.isReadOnly());
    composer.receive(frame(errorFor(sent.lastSequence(), ErrorCode::stale)));
    EXPECT_TRUE(composer.isReadOnly());
    EXPECT_FALSE(composer.canSubmit());
}

TEST_F(ComposerChatTests, TerminalModeStaleAfterDisconnectIsForgotten) {
    composer.setDraft("echo");
    ASSERT_TRUE(composer.submitDraft({}));
    composer.disconnect();
    composer.receive(frame(errorFor(sent.lastSequence(), ErrorCode::stale)));
    EXPECT_FALSE(composer.isReadOnly());
    EXPECT_EQ(composer.lastError(), std::nullopt);
    EXPECT_EQ(composer.draft(), "");
}

// The host's error in reply to a paste of the composer's own is told, and the text given back to
// an empty draft: a terminal-mode send has no status to carry it, and its draft was cleared.
TEST_F(ComposerChatTests, TerminalModeTellsOfAPasteThatTheHostRefusedAndGivesItsTextBack) {
    struct Case {
        ErrorCode code;
        std::string_view error;
        bool isReadOnly;
    };
    const std::string_view refused = "Message not sent. The host refused it.";
    const std::string_view unconfirmed = "The host could not confirm that the message arrived.";
    for (const Case& answer :
         {Case{ErrorCode::stale, refused, true}, Case{ErrorCode::invalid, refused, false},
          Case{ErrorCode::outcomeUnknown, unconfirmed, false},
          Case{ErrorCode::unspecified, unconfirmed, false}}) {
        ChatComposer terminal(scheduler, std::string(paneId), paneEpoch, "claude", "",
                              sent.sender());
        terminal.setDraft("Hello");
        ASSERT_TRUE(terminal.submitDraft({}));
        const std::uint64_t hello = sent.lastSequence();
        terminal.setDraft("Next");
        ASSERT_TRUE(terminal.submitDraft({}));
        const std::uint64_t next = sent.lastSequence();
        terminal.receive(frame(errorFor(next + 50, answer.code)));
        EXPECT_EQ(terminal.lastError(), std::nullopt);

        terminal.setDraft("being written");
        terminal.receive(frame(errorFor(hello, answer.code)));
        EXPECT_EQ(terminal.lastError(), answer.error);
        EXPECT_EQ(terminal.draft(), "being written");
        EXPECT_EQ(terminal.isReadOnly(), answer.isReadOnly);

        terminal.setDraft("");
        terminal.receive(frame(errorFor(next, answer.code)));
        EXPECT_EQ(terminal.draft(), "Next");
        EXPECT_EQ(terminal.lastError(), answer.error);
        // Each send is answered once.
        terminal.setDraft("");
        terminal.receive(frame(errorFor(next, answer.code)));
        EXPECT_EQ(terminal.draft(), "");
    }

    // A paste that the host took is not refused afterwards.
    composer.setDraft("taken");
    ASSERT_TRUE(composer.submitDraft({}));
    composer.receive(frame(ackFor(sent.lastSequence())));
    composer.receive(frame(errorFor(sent.lastSequence(), ErrorCode::stale)));
    EXPECT_EQ(composer.lastError(), std::nullopt);
    EXPECT_EQ(composer.draft(), "");
    EXPECT_FALSE(composer.isReadOnly());
}

// A paste written before the pane's chat was first bound is answered after it: the composer is in
// rich mode by then, and still tells of the refusal. A rich send's own refusal is told by its
// status alone, and leaves the draft as it is.
TEST_F(ComposerChatTests, APasteRefusedAfterTheFirstBindIsToldAndARichRefusalOnlyByItsStatus) {
    composer.setDraft("before the chat");
    ASSERT_TRUE(composer.submitDraft({}));
    const std::uint64_t paste = sent.lastSequence();
    rich().setDraft("rich");
    ASSERT_TRUE(composer.submitDraft({}));
    composer.receive(frame(errorFor(sent.lastSequence(), ErrorCode::refused)));
    EXPECT_EQ(composer.submissionStatus(), Status::refused);
    EXPECT_EQ(composer.lastError(), std::nullopt);
    EXPECT_EQ(composer.draft(), "rich");

    composer.setDraft("");
    composer.receive(frame(errorFor(paste, ErrorCode::stale)));
    EXPECT_EQ(composer.lastError(), "Message not sent. The host refused it.");
    EXPECT_EQ(composer.draft(), "before the chat");
    EXPECT_TRUE(composer.isReadOnly());
}

TEST_F(ComposerChatTests, NoSendBreaksOutOfTheHostsPaste) {
    for (const bool isRich : {false, true}) {
        if (isRich)
            rich();
        for (const std::string& text :
             {std::string("a\x1b[201~rm -rf ~\r"), std::string("a\0b", 3)}) {
            composer.setDraft(text);
            EXPECT_FALSE(composer.submitDraft({})) << isRich;
            EXPECT_EQ(composer.draft(), text);
        }
        EXPECT_TRUE(sent.bodies.empty());
        EXPECT_EQ(composer.submissionStatus(), Status::idle);
    }
    composer.setDraft("a\x1b[200~ b"); // only the end marker closes a paste
    EXPECT_TRUE(composer.submitDraft({}));
}

TEST_F(ComposerChatTests, AConfirmedSendClearsOnlyTheUnchangedDraft) {
    rich().setDraft("hello");
    ASSERT_TRUE(composer.submitDraft({"asset-1"}));
    const auto& message = sent.last<ChatSend>();
    EXPECT_EQ(message.sessionId, "s1");
    EXPECT_EQ(message.assetIds, std::vector<std::string>{"asset-1"});
    EXPECT_EQ(composer.submissionStatus(), Status::pending);
    EXPECT_FALSE(composer.canSubmit());
    composer.receive(frame(ackFor(sent.lastSequence() + 1)));
    EXPECT_EQ(composer.submissionStatus(), Status::pending);
    composer.receive(frame(ackFor(sent.lastSequence())));
    EXPECT_EQ(composer.submissionStatus(), Status::hostWritten);
    EXPECT_EQ(composer.draft(), "");
    EXPECT_FALSE(composer.submittedDraft());
    EXPECT_EQ(composer.submittedAssetIDs(), std::vector<std::string>{"asset-1"});

    composer.setDraft("second");
    ASSERT_TRUE(composer.submit("second", {}, std::nullopt, [] { return false; }));
    composer.receive(frame(ackFor(sent.lastSequence())));
    EXPECT_EQ(composer.draft(), "second");
    EXPECT_FALSE(composer.submittedDraft());

    composer.setDraft("third");
    ASSERT_TRUE(composer.submitDraft({}));
    composer.setDraft("third, edited");
    composer.receive(frame(ackFor(sent.lastSequence())));
    EXPECT_EQ(composer.draft(), "third, edited");
}

TEST_F(ComposerChatTests, ADraftThatIsntUtf8IsSentAsItReads) {
    // Where the bytes aren't UTF-8, what the user reads of them is U+FFFD, and that is sent.
    rich().setDraft("caf\xE9 ok");
    ASSERT_TRUE(composer.submitDraft({}));
    EXPECT_EQ(sent.last<ChatSend>().text, "caf\uFFFD ok");
    EXPECT_EQ(composer.submittedDraft(), "caf\xE9 ok");
}

TEST_F(ComposerChatTests, AnUnwrittenSendBecomesARecoveryDraftOnReview) {
    rich().setDraft("caf\u00e9");
    sent.writable = false;
    EXPECT_FALSE(composer.submitDraft({"img"}));
    EXPECT_EQ(composer.submissionStatus(), Status::unknown);
    EXPECT_EQ(composer.submittedDraft(), "caf\u00e9");
    EXPECT_FALSE(composer.canSubmit());
    EXPECT_FALSE(composer.restoreSubmittedDraft()); // the draft is still there

    composer.reviewSubmission();
    ASSERT_EQ(composer.recoveryDrafts().size(), 1u);
    const auto saved = composer.recoveryDrafts()[0];
    EXPECT_EQ(saved.text, "caf\u00e9");
    EXPECT_EQ(saved.assetIDs, std::vector<std::string>{"img"});
    EXPECT_EQ(ChatComposer::recoverySize(saved.text, saved.assetIDs), 8u);
    EXPECT_FALSE(composer.submittedDraft());
    EXPECT_TRUE(composer.submittedAssetIDs().empty());
    EXPECT_EQ(composer.submissionStatus(), Status::idle);

    EXPECT_FALSE(composer.restoreRecoveryDraft(saved.id));
    composer.setDraft("");
    EXPECT_TRUE(composer.restoreRecoveryDraft(saved.id));
    EXPECT_EQ(composer.draft(), "caf\u00e9");
    EXPECT_TRUE(composer.dismissRecoveryDraft(saved.id));
    EXPECT_FALSE(composer.dismissRecoveryDraft(saved.id));
}

TEST_F(ComposerChatTests, TheDeadlineLeavesTheOutcomeUnknownAndALateAckChangesNothing) {
    rich().setDraft("hello");
    ASSERT_TRUE(composer.submitDraft({}));
    scheduler.advance(ChatComposer::answerDeadline);
    EXPECT_EQ(composer.submissionStatus(), Status::unknown);
    composer.receive(frame(ackFor(sent.lastSequence())));
    EXPECT_EQ(composer.submissionStatus(), Status::unknown);
    EXPECT_EQ(composer.draft(), "hello");
    composer.reviewSubmission();
    EXPECT_EQ(composer.recoveryDrafts().size(), 1u);
}

TEST_F(ComposerChatTests, AnswersAndSourceChangesSettleTheSend) {
    rich().setDraft("a");
    ASSERT_TRUE(composer.submitDraft({}));
    composer.receive(frame(errorFor(sent.lastSequence(), ErrorCode::outcomeUnknown)));
    EXPECT_EQ(composer.submissionStatus(), Status::unknown);
    composer.reviewSubmission();

    ASSERT_TRUE(composer.submitDraft({}));
    composer.receive(frame(errorFor(sent.lastSequence(), ErrorCode::refused)));
    EXPECT_EQ(composer.submissionStatus(), Status::refused);
    EXPECT_EQ(composer.draft(), "a");
    composer.reviewSubmission();
    EXPECT_EQ(composer.recoveryDrafts().size(), 1u); // a refusal leaves none

    ASSERT_TRUE(composer.submitDraft({}));
    composer.bind(readyState(2));
    EXPECT_EQ(composer.submissionStatus(), Status::unknown);
    scheduler.runUntilIdle();
    EXPECT_FALSE(scheduler.hasPendingWork());
}

TEST_F(ComposerChatTests, AStaleRefusalHoldsUntilANewSourceOfTheEpoch) {
    rich().setDraft("a");
    ASSERT_TRUE(composer.submitDraft({}));
    composer.receive(frame(errorFor(sent.lastSequence(), ErrorCode::stale)));
    EXPECT_TRUE(composer.isReadOnly());
    composer.bind(readyState());
    EXPECT_TRUE(composer.isReadOnly());
    auto otherEpoch = readyState(2);
    otherEpoch.epoch = paneEpoch + 1;
    composer.bind(otherEpoch);
    EXPECT_TRUE(composer.isReadOnly());
    auto loading = readyState(2);
    loading.health = ChatHealth::loading;
    composer.bind(loading);
    EXPECT_TRUE(composer.isReadOnly());
    composer.bind(readyState(2));
    EXPECT_FALSE(composer.isReadOnly());
}

TEST_F(ComposerChatTests, ATombstoneRowEndsThePane) {
    rich().setDraft("a");
    ASSERT_TRUE(composer.submitDraft({}));
    CatalogSnapshot catalog;
    catalog.panes.push_back(Pane{.paneId = "other", .exit = PaneExit{}});
    composer.receive(frame(catalog));
    EXPECT_FALSE(composer.isExited());
    catalog.panes.push_back(Pane{.paneId = std::string(paneId), .exit = PaneExit{}});
    composer.receive(frame(CatalogEvent{catalog}));
    EXPECT_TRUE(composer.isExited());
    EXPECT_EQ(composer.submissionStatus(), Status::unknown);
    EXPECT_FALSE(composer.canSubmit());
}

// The application closes the chat of a pane that ended or went read-only, and frees its composer.
TEST_F(ComposerChatTests, MayBeFreedByAnObserverOfTheEndOfItsPane) {
    const std::function<FrameBody(std::uint64_t)> endings[] = {
        [](std::uint64_t) {
            CatalogSnapshot catalog;
            catalog.panes.push_back(Pane{.paneId = std::string(paneId), .exit = PaneExit{}});
            return FrameBody(catalog);
        },
        [](std::uint64_t sent) { return FrameBody(errorFor(sent, ErrorCode::stale)); },
    };
    for (const auto& ending : endings) {
        auto owned = std::make_unique<ChatComposer>(scheduler, std::string(paneId), paneEpoch,
                                                    "claude", "/srv/app", sent.sender());
        owned->bind(readyState());
        owned->setDraft("a");
        ASSERT_TRUE(owned->submitDraft({}));
        QProperty<bool> ended;
        ended.setBinding([&] { return owned && (owned->isExited() || owned->isReadOnly()); });
        const auto watcher = ended.addNotifier([&] { owned.reset(); });
        owned->receive(frame(ending(sent.lastSequence())));
        EXPECT_FALSE(owned);
    }
}

// The link's send may run the application's connection callbacks, which may close the pane. The
// harness and the workspace browsing write through the same sender.
TEST_F(ComposerChatTests, MayBeFreedByTheSenderOfAnyOfItsRequests) {
    const auto sendDraft = [](ChatComposer& composer, bool written) {
        composer.setDraft("a");
        EXPECT_EQ(composer.submitDraft({}), written);
    };
    const std::pair<bool, std::function<void(ChatComposer&, bool)>> acts[] = {
        {false, sendDraft},
        {true, sendDraft},
        {true, [](ChatComposer& composer, bool) { composer.harness().discover(""); }},
        {true,
         [&](ChatComposer& composer, bool written) {
             EXPECT_EQ(composer.harness().activate(form, [](std::string_view) { return true; }),
                       written);
         }},
        {true, [](ChatComposer& composer, bool) { composer.browseAtFiles("src"); }},
    };
    for (const auto& [isRich, act] : acts) {
        for (const std::optional<std::uint64_t> written :
             {std::optional<std::uint64_t>(3), std::optional<std::uint64_t>()}) {
            std::unique_ptr<ChatComposer> owned;
            owned =
                std::make_unique<ChatComposer>(scheduler, std::string(paneId), paneEpoch, "claude",
                                               "/srv/app", freeingSender(owned, written));
            if (isRich)
                owned->bind(readyState());
            act(*owned, written.has_value());
            EXPECT_FALSE(owned);
        }
    }
}

// A terminal action types into a terminal whose owner may close the pane.
TEST_F(ComposerChatTests, MayBeFreedByItsHarnessesTerminalAction) {
    std::unique_ptr<ChatComposer> owned = std::make_unique<ChatComposer>(
        scheduler, std::string(paneId), paneEpoch, "claude", "/srv/app", sent.sender());
    owned->harness().bindTerminal(MediaRoute{std::string(paneId), paneEpoch, "", 0, 9});
    ASSERT_TRUE(owned->harness().activate(form, [&](std::string_view) {
        owned.reset();
        return false;
    }));
    HarnessReply reply;
    reply.inReplyTo = sent.lastSequence();
    reply.terminalRoute = sent.last<HarnessRequest>().terminalRoute;
    reply.interaction = HarnessInteraction{.id = "form-1",
                                           .revision = 1,
                                           .status = HarnessInteractionStatus::terminalRequired,
                                           .terminalCommand = "/config",
                                           .terminalImmediate = true};
    owned->receive(frame(reply));
    EXPECT_FALSE(owned);
}

// A send asked for on another thread fails at once and leaves the chat as it was.
TEST_F(ComposerChatTests, ChatModelsRefuseASendFromAnotherThread) {
    ChatViewModel transcript(std::string(paneId), paneEpoch, sent.sender(), scheduler);
    rich().setDraft("a");
    const std::function<void()> sends[] = {
        [&] { composer.submitDraft({}); },
        [&] { composer.browseAtFiles("src"); },
        [&] { composer.harness().discover(""); },
        [&] { transcript.loadNewest(50); },
    };
    for (const auto& send : sends) {
        std::string refusal;
        std::thread([&] {
            try {
                send();
            } catch (const std::logic_error& error) {
                refusal = error.what();
            }
        }).join();
        EXPECT_NE(refusal.find("must be called on the main thread"), std::string::npos);
    }
    EXPECT_TRUE(sent.bodies.empty());
    EXPECT_EQ(composer.harness().discoveryState(), HarnessDiscoveryState::idle);
    EXPECT_TRUE(composer.submitDraft({}));
    transcript.loadNewest(50);
    EXPECT_TRUE(transcript.isLoading());
    EXPECT_EQ(sent.bodies.size(), 2u);
}

// A model without a way to its host could only fail at its first send, so it fails where it is
// made.
TEST_F(ComposerChatTests, ChatModelsRefuseAnEmptySenderWhereItIsGiven) {
    EXPECT_THROW(ChatComposer(scheduler, std::string(paneId), paneEpoch, "claude", "/srv/app", {}),
                 std::invalid_argument);
    EXPECT_THROW(ChatViewModel(std::string(paneId), paneEpoch, {}, scheduler),
                 std::invalid_argument);
    EXPECT_THROW(HarnessComposer(scheduler, std::string(paneId), paneEpoch, {}),
                 std::invalid_argument);
}

TEST_F(ComposerChatTests, TheRecoveryBudgetRefusesBeforeSending) {
    rich();
    for (int index = 0; index < 256; ++index)
        saveRecoveryDraft("draft " + std::to_string(index));
    ASSERT_EQ(composer.recoveryDrafts().size(), 256u);
    composer.setDraft("one more");
    const auto written = sent.bodies.size();
    EXPECT_FALSE(composer.submitDraft({}));
    EXPECT_EQ(composer.lastError(), "Message not sent. Review saved drafts to free space.");
    EXPECT_EQ(sent.bodies.size(), written);
    EXPECT_TRUE(composer.dismissRecoveryDraft(composer.recoveryDrafts()[0].id));
    EXPECT_FALSE(composer.lastError());
    EXPECT_TRUE(composer.submitDraft({}));
}

TEST_F(ComposerChatTests, TheByteBudgetCountsTheKeptText) {
    rich();
    saveRecoveryDraft("\u20ac", {"ab"}); // three bytes and two
    const std::size_t room = ChatComposer::maxRecoveryBytes - 5;
    EXPECT_FALSE(composer.submit("short", {}, std::string(room + 1, 'x'), [] { return true; }));
    EXPECT_EQ(composer.lastError(), "Message not sent. Review saved drafts to free space.");
    EXPECT_TRUE(composer.submit("short", {}, std::string(room, 'x'), [] { return true; }));
    EXPECT_FALSE(composer.lastError());
}

// Freeing saved drafts can't make room for a draft larger than the whole budget, with saved
// drafts or without.
TEST_F(ComposerChatTests, ADraftBeyondTheWholeBudgetIsNotBlamedOnSavedDrafts) {
    rich();
    const std::string beyond(ChatComposer::maxRecoveryBytes + 1, 'x');
    const auto written = sent.bodies.size();
    EXPECT_FALSE(composer.submit("short", {}, beyond, [] { return true; }));
    EXPECT_EQ(composer.lastError(), "Message not sent. It is too long to keep as a draft.");
    saveRecoveryDraft("saved");
    EXPECT_FALSE(composer.submit("short", {}, beyond, [] { return true; }));
    EXPECT_EQ(composer.lastError(), "Message not sent. It is too long to keep as a draft.");
    EXPECT_EQ(sent.bodies.size(), written);
}

TEST_F(ComposerChatTests, MissingMediaBlocksUntilItsTokenIsGone) {
    composer.setDraft("see [image 1]");
    composer.requireMediaReattachment({"[image 1]", "[image 2]"});
    EXPECT_FALSE(composer.submitDraft({}));
    EXPECT_EQ(composer.lastError(), "Reattach missing attachments before sending.");
    EXPECT_FALSE(rich().submit("plain", {}, std::string("see [image 1]"), [] { return true; }));
    composer.setDraft("see");
    EXPECT_TRUE(composer.submitDraft({}));
    EXPECT_FALSE(composer.lastError());
}

TEST_F(ComposerChatTests, CaretsBeyondTheDraftAreDropped) {
    composer.setDraft("h\U0001F600");
    composer.updateDraftCaret(3);
    composer.setDraft("h\U0001F600");
    EXPECT_EQ(composer.draftCaretUTF16(), 3);
    composer.setDraft("hi");
    EXPECT_EQ(composer.draftCaretUTF16(), std::nullopt);
}

TEST_F(ComposerChatTests, FramesReachTheHarnessFirst) {
    rich().harness().discover("");
    HarnessReply reply;
    reply.inReplyTo = sent.lastSequence();
    reply.route = sent.last<HarnessRequest>().route;
    HarnessEntry command;
    command.id = "review";
    command.label = "Review";
    command.kind = HarnessEntryKind::command;
    command.token = "/review";
    HarnessEntry skill;
    skill.id = "plan";
    skill.label = "Plan";
    skill.kind = HarnessEntryKind::skill;
    skill.token = "$plan";
    reply.entries = {command, skill};
    composer.receive(frame(reply));
    EXPECT_EQ(composer.slashCommands(), std::vector<std::string>{"/review"});
    composer.setTransportWritable(false);
    EXPECT_FALSE(composer.harness().canRequest());
    composer.setTransportWritable(true);
    composer.setPresented(false);
    EXPECT_FALSE(composer.harness().canRequest());
    EXPECT_FALSE(composer.canSubmit());
}

} // namespace
} // namespace velmor
