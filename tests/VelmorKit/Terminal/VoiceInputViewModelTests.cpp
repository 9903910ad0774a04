#include "VelmorKit/Terminal/VoiceInputViewModel.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace velmor {
namespace {

/// A pane's input that records what was pasted, open unless a test closes it.
struct VoiceFixture : ::testing::Test {
    VoiceFixture() {
        input.setHasAuthority(true);
        input.bind(
            [this](std::string_view text) {
                pasted.emplace_back(text);
                return sends;
            },
            [](TerminalKey, const TerminalModifiers&) { return false; });
    }

    TerminalInput input;
    VoiceInputViewModel voice{input};
    std::vector<std::string> pasted;
    bool sends = true;
};

TEST_F(VoiceFixture, PartialsReplaceEachOtherAndFinishedUtterancesAccumulate) {
    voice.dictationPartial("list");
    EXPECT_EQ(voice.draft.value(), "list"); // no leading space while nothing is finished
    voice.dictationPartial("list files");
    EXPECT_EQ(voice.committedText(), "");
    voice.dictationFinished("list files");
    EXPECT_EQ(voice.draft.value(), "list files");
    EXPECT_EQ(voice.committedText(), "list files");
    voice.dictationPartial("now");
    EXPECT_EQ(voice.draft.value(), "list files now");
    voice.dictationFinished("");
    EXPECT_EQ(voice.draft.value(), "list files");
    EXPECT_EQ(voice.committedText(), "list files");
    // Nothing is trimmed or punctuated.
    voice.dictationFinished(" -la. ");
    EXPECT_EQ(voice.committedText(), "list files  -la. ");
}

TEST_F(VoiceFixture, SendPastesTheDraftAsEditedAndStartsAfresh) {
    voice.dictationFinished("list files");
    voice.draft = std::string("ls -la");
    EXPECT_TRUE(voice.send());
    EXPECT_EQ(pasted, std::vector<std::string>{"ls -la"});
    EXPECT_EQ(voice.draft.value(), "");
    EXPECT_EQ(voice.committedText(), "");
    voice.dictationPartial("pwd");
    EXPECT_EQ(voice.draft.value(), "pwd");
}

TEST_F(VoiceFixture, AnEmptyDraftSendsNothingAndKeepsTheFinishedText) {
    voice.dictationFinished("make");
    voice.draft = std::string();
    EXPECT_FALSE(voice.send());
    EXPECT_TRUE(pasted.empty());
    EXPECT_EQ(voice.committedText(), "make");
}

TEST_F(VoiceFixture, ARefusedSendKeepsTheDictation) {
    // Closed input types nothing; a pane that does not take the text is the same to the user.
    const std::vector<std::function<void()>> refusals{
        [this] { input.setHasAuthority(false); },
        [this] { input.setTransportWritable(false); },
        [this] { input.setPresented(false); },
        [this] { sends = false; },
    };
    for (const auto& refuse : refusals) {
        VoiceInputViewModel dictation(input);
        dictation.dictationFinished("git status");
        dictation.dictationPartial("please");
        refuse();
        EXPECT_FALSE(dictation.send());
        EXPECT_EQ(dictation.draft.value(), "git status please");
        EXPECT_EQ(dictation.committedText(), "git status");

        input.setHasAuthority(true);
        input.setTransportWritable(true);
        input.setPresented(true);
        sends = true;
        EXPECT_TRUE(dictation.send());
        EXPECT_EQ(pasted.back(), "git status please");
        EXPECT_EQ(dictation.draft.value(), "");
    }
    EXPECT_EQ(pasted.size(), 5U); // the refused paste reached the pane once, then each retry
}

TEST_F(VoiceFixture, ThePaneMayCloseTheDictationWhileItTakesTheText) {
    auto dictation = std::make_unique<VoiceInputViewModel>(input);
    input.bind(
        [&](std::string_view text) {
            pasted.emplace_back(text);
            dictation.reset();
            return true;
        },
        [](TerminalKey, const TerminalModifiers&) { return false; });
    dictation->dictationFinished("exit");
    EXPECT_TRUE(dictation->send());
    EXPECT_EQ(dictation, nullptr);
    EXPECT_EQ(pasted, std::vector<std::string>{"exit"});
}

TEST_F(VoiceFixture, TextsNotifyOnlyOnChange) {
    int draftChanges = 0;
    const auto notifier = voice.draft.addNotifier([&] { ++draftChanges; });
    voice.dictationPartial("a");
    voice.dictationPartial("a");
    voice.dictationFinished("a");
    EXPECT_EQ(draftChanges, 1);
}

} // namespace
} // namespace velmor
