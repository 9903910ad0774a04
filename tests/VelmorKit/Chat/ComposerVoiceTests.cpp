#include "VelmorKit/Chat/ChatComposer.h"

#include "ComposerFixtures.h"

namespace velmor {
namespace {

using namespace velmor::testing;
using Voice = ChatVoiceState;

/// A recognizer whose transcripts and failures the test delivers.
struct ScriptedRecognizer final : ChatVoiceRecognizer {
    void start(std::function<void(std::string_view)> onTranscript,
               std::function<void(std::string_view)> onFailure) override {
        ++starts;
        transcript = std::move(onTranscript);
        failure = std::move(onFailure);
    }
    void stop() override { ++stops; }
    void cancel() override {
        ++cancels;
        ++*cancelsSeen;
        lastFailure.assign(lastFailure.size(), '-');
        if (failsOnCancel)
            failure("cancelled");
    }
    void reportFromOwnStorage(std::string message) {
        lastFailure = std::move(message);
        failure(lastFailure);
    }

    std::function<void(std::string_view)> transcript;
    std::function<void(std::string_view)> failure;
    std::string lastFailure;
    int starts = 0;
    int stops = 0;
    int cancels = 0;
    /// Counts on after the recognizer is gone.
    std::shared_ptr<int> cancelsSeen = std::make_shared<int>(0);
    /// Reports a failure from within `cancel`, as a recognizer may.
    bool failsOnCancel = false;
};

class ComposerVoiceTests : public ::testing::Test {
protected:
    ComposerVoiceTests() {
        auto made = std::make_unique<ScriptedRecognizer>();
        recognizer = made.get();
        composer =
            std::make_unique<ChatComposer>(scheduler, std::string(paneId), paneEpoch, "codex",
                                           "/srv/app", sent.sender(), std::move(made));
    }

    ManualScheduler scheduler;
    SentFrames sent;
    ScriptedRecognizer* recognizer = nullptr;
    std::unique_ptr<ChatComposer> composer;
};

TEST_F(ComposerVoiceTests, AMessageIsHeardReviewedAndJoinedTrimmed) {
    composer->setDraft("  fix the \n");
    composer->beginVoice();
    EXPECT_EQ(composer->voiceState(), Voice(Voice::Listening{}));
    recognizer->transcript("  the build\n");
    EXPECT_EQ(composer->voiceTranscript(), "the build");
    EXPECT_TRUE(composer->releaseVoice(std::nullopt));
    EXPECT_EQ(recognizer->stops, 1);
    recognizer->failure("late"); // ignored once listening ended
    EXPECT_EQ(composer->voiceState(), Voice(Voice::Review{}));
    composer->cancelVoice();
    EXPECT_EQ(composer->voiceState(), Voice(Voice::Review{}));
    EXPECT_TRUE(composer->acceptVoiceIntoDraft());
    EXPECT_EQ(composer->draft(), "fix the the build");
    EXPECT_EQ(composer->voiceState(), Voice(Voice::Idle{}));
}

TEST_F(ComposerVoiceTests, ABlankTranscriptStaysInReview) {
    composer->beginVoice();
    EXPECT_TRUE(composer->releaseVoice(" \n "));
    EXPECT_EQ(composer->voiceTranscript(), "");
    EXPECT_FALSE(composer->acceptVoiceIntoDraft());
    EXPECT_EQ(composer->voiceState(), Voice(Voice::Review{}));

    // Recording again from the review listens afresh.
    composer->rerecordVoice();
    EXPECT_EQ(composer->voiceState(), Voice(Voice::Listening{}));
    recognizer->transcript("again");
    EXPECT_TRUE(composer->releaseVoice(std::nullopt));
    EXPECT_EQ(composer->voiceTranscript(), "again");
}

TEST_F(ComposerVoiceTests, RefusalsNameTheirReason) {
    composer->setPresented(false);
    composer->beginVoice();
    EXPECT_EQ(composer->voiceState(), Voice(Voice::Idle{}));
    composer->setPresented(true);

    composer->setDraft("x");
    ASSERT_TRUE(composer->submitDraft({}));
    composer->receive(frame(errorFor(sent.lastSequence(), ErrorCode::stale)));
    CatalogSnapshot catalog;
    catalog.panes.push_back(Pane{.paneId = std::string(paneId), .exit = PaneExit{}});
    composer->receive(frame(catalog));
    composer->beginVoice();
    EXPECT_EQ(composer->voiceState(),
              Voice(Voice::Failed{"Voice unavailable while this pane is read-only."}));
    composer->dismissVoiceFailure();
    EXPECT_EQ(composer->voiceState(), Voice(Voice::Idle{}));

    ChatComposer deaf(scheduler, std::string(paneId), paneEpoch, "codex", "", sent.sender());
    deaf.beginVoice();
    EXPECT_EQ(deaf.voiceState(),
              Voice(Voice::Failed{"Voice input is unavailable on this device."}));
}

TEST_F(ComposerVoiceTests, AFailureWhileListeningCancelsAndOutlivesAStop) {
    composer->beginVoice();
    recognizer->transcript("half");
    recognizer->failure("Microphone busy");
    EXPECT_EQ(recognizer->cancels, 1);
    EXPECT_EQ(composer->voiceTranscript(), "");
    EXPECT_EQ(composer->voiceState(), Voice(Voice::Failed{"Microphone busy"}));
    composer->setTransportWritable(false);
    EXPECT_EQ(composer->voiceState(), Voice(Voice::Failed{"Microphone busy"}));

    // A recognizer may hand out its failure from its own storage and reuse that on cancel.
    composer->setTransportWritable(true);
    composer->beginVoice();
    recognizer->reportFromOwnStorage("Speech service unreachable");
    EXPECT_EQ(composer->voiceState(), Voice(Voice::Failed{"Speech service unreachable"}));

    // A released composer cancels the recognizer, and ignores its callbacks, also those that the
    // cancel itself makes.
    composer->beginVoice();
    auto transcript = recognizer->transcript;
    const std::shared_ptr<int> cancelsSeen = recognizer->cancelsSeen;
    const int cancelsBefore = *cancelsSeen;
    recognizer->failsOnCancel = true;
    composer.reset();
    EXPECT_EQ(*cancelsSeen, cancelsBefore + 1);
    transcript("after");
}

TEST_F(ComposerVoiceTests, VoiceEndsWhereThePaneCanNoLongerSend) {
    // Hiding the pane abandons only listening; the other roads end a review as well.
    struct Road {
        std::string name;
        std::function<void(ChatComposer&)> end;
        bool endsReview;
    };
    const std::vector<Road> roads{
        {"hidden", [](ChatComposer& pane) { pane.setPresented(false); }, false},
        {"transport lost", [](ChatComposer& pane) { pane.setTransportWritable(false); }, true},
        {"disconnected", [](ChatComposer& pane) { pane.disconnect(); }, true},
        {"refused as stale",
         [this](ChatComposer& pane) {
             pane.receive(frame(errorFor(sent.lastSequence(), ErrorCode::stale)));
         },
         true},
    };
    for (const Road& road : roads) {
        for (const bool reviewing : {false, true}) {
            SCOPED_TRACE(road.name + (reviewing ? ", in review" : ", listening"));
            auto made = std::make_unique<ScriptedRecognizer>();
            ScriptedRecognizer& heard = *made;
            ChatComposer pane(scheduler, std::string(paneId), paneEpoch, "codex", "/srv/app",
                              sent.sender(), std::move(made));
            pane.setDraft("x");
            ASSERT_TRUE(pane.submitDraft({}));
            pane.beginVoice();
            heard.transcript("half");
            if (reviewing) {
                ASSERT_TRUE(pane.releaseVoice(std::nullopt));
            }
            road.end(pane);
            const bool ended = !reviewing || road.endsReview;
            EXPECT_EQ(pane.voiceState(), ended ? Voice(Voice::Idle{}) : Voice(Voice::Review{}));
            EXPECT_EQ(pane.voiceTranscript(), ended ? "" : "half");
            EXPECT_EQ(heard.cancels, ended ? 1 : 0);
        }
    }
}

TEST_F(ComposerVoiceTests, SendVoiceSendsTheJoinedDraft) {
    composer->beginVoice();
    composer->releaseVoice("run the tests");
    EXPECT_TRUE(composer->sendVoice());
    EXPECT_EQ(sent.last<ChatSend>().text, "run the tests");
    EXPECT_EQ(composer->draft(), "");
}

// The application may close the pane as its draft changes, in the middle of an operation that
// changes more than the draft or goes on to send it.
TEST_F(ComposerVoiceTests, MayBeFreedByAnObserverOfTheDraftItWrites) {
    const std::function<void(ChatComposer&)> writes[] = {
        [](ChatComposer& composer) {
            composer.beginVoice();
            composer.releaseVoice("run the tests");
            EXPECT_TRUE(composer.sendVoice());
        },
        [](ChatComposer& composer) {
            composer.beginVoice();
            composer.releaseVoice("run the tests");
            EXPECT_TRUE(composer.acceptVoiceIntoDraft());
        },
        [](ChatComposer& composer) {
            composer.beginDictation();
            composer.dictationFinished("run the tests");
        },
        [](ChatComposer& composer) { composer.setDraft("run the tests"); },
        [](ChatComposer& composer) {
            composer.updateDraftCaret(0);
            composer.insertHarnessToken("/review", HarnessPlacement::caret);
        },
    };
    for (const auto& write : writes) {
        auto owned = std::make_unique<ChatComposer>(scheduler, std::string(paneId), paneEpoch,
                                                    "codex", "/srv/app", sent.sender(),
                                                    std::make_unique<ScriptedRecognizer>());
        owned->bind(readyState());
        QProperty<std::string> draft;
        draft.setBinding([&] { return owned ? owned->draft() : std::string("closed"); });
        const auto closer = draft.addNotifier([&] { owned.reset(); });
        write(*owned);
        EXPECT_FALSE(owned);
    }
}

TEST_F(ComposerVoiceTests, DictationRewritesTheDraftFromItsBase) {
    composer->setDraft("note:");
    composer->beginDictation();
    composer->dictationPartial("hello");
    EXPECT_EQ(composer->draft(), "note: hello");
    composer->setDraft("note: hello typed");
    composer->dictationPartial("hello world");
    EXPECT_EQ(composer->draft(), "note: hello world");
    composer->dictationFinished("hello world!");
    EXPECT_EQ(composer->draft(), "note: hello world!");
    EXPECT_EQ(composer->voiceState(), Voice(Voice::Idle{}));
    EXPECT_EQ(composer->voiceTranscript(), "hello world!");
    EXPECT_EQ(recognizer->starts, 0);
}

} // namespace
} // namespace velmor
