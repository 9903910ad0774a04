#include "VelmorKit/Chat/ChatComposer.h"
#include "VelmorKit/Chat/VelmorFilesSheet.h"

#include "ComposerFixtures.h"

namespace velmor {
namespace {

using namespace velmor::testing;

class ComposerFilesTests : public ComposerTest {
protected:
    DirListing listing(std::uint64_t inReplyTo, std::string path, std::string name) {
        return DirListing{inReplyTo, std::move(path), {DirEntry{std::move(name), false}}};
    }
};

TEST_F(ComposerFilesTests, BrowsingJoinsThePathAndTakesOnlyTheLatestAnswer) {
    composer.browseAtFiles("");
    EXPECT_EQ(sent.last<BrowseDir>().path, "/srv/app");
    const auto first = sent.lastSequence();
    composer.browseAtFiles("src");
    EXPECT_EQ(sent.last<BrowseDir>().path, "/srv/app/src");
    composer.receive(frame(listing(first, "/srv/app", "old")));
    EXPECT_TRUE(composer.atEntries().empty());
    composer.receive(frame(listing(sent.lastSequence(), "/real/app/src", "main.cpp")));
    ASSERT_EQ(composer.atEntries().size(), 1u);
    EXPECT_EQ(composer.atPath(), "/real/app/src");

    composer.browseAtFiles("secret");
    composer.receive(frame(errorFor(sent.lastSequence(), ErrorCode::refused)));
    EXPECT_TRUE(composer.atEntries().empty());
    EXPECT_EQ(composer.refusedPath(), "/srv/app/secret");

    sent.writable = false;
    composer.browseAtFiles("gone");
    EXPECT_EQ(composer.refusedPath(), "/srv/app/gone");
    EXPECT_EQ(composer.atPath(), "/srv/app/gone");

    // A disconnect forgets the request in flight: its answer no longer counts.
    sent.writable = true;
    composer.browseAtFiles("lib");
    composer.disconnect();
    composer.receive(frame(listing(sent.lastSequence(), "/srv/app/lib", "late")));
    EXPECT_TRUE(composer.atEntries().empty());
}

TEST_F(ComposerFilesTests, ARequestOrDisconnectWhileBrowsingIsWrittenSupersedesIt) {
    sent.beforeWrite = [&] { composer.browseAtFiles("lib"); };
    composer.browseAtFiles("src");
    ASSERT_EQ(sent.sequences.size(), 2u);
    composer.receive(frame(listing(sent.sequences[1], "/srv/app/src", "old")));
    EXPECT_TRUE(composer.atEntries().empty()) << "the folder asked for later is shown";
    composer.receive(frame(listing(sent.sequences[0], "/srv/app/lib", "main.cpp")));
    EXPECT_EQ(composer.atPath(), "/srv/app/lib");

    sent.beforeWrite = [&] { composer.disconnect(); };
    composer.browseAtFiles("src");
    composer.receive(frame(errorFor(sent.lastSequence(), ErrorCode::refused)));
    EXPECT_EQ(composer.refusedPath(), std::nullopt) << "the disconnect forgot the request";

    // The link drops as it is asked: the folder was never asked for.
    sent.beforeWrite = [&] {
        composer.disconnect();
        sent.writable = false;
    };
    composer.browseAtFiles("gone");
    EXPECT_EQ(composer.refusedPath(), "/srv/app/gone");
    EXPECT_EQ(composer.atPath(), "/srv/app/gone");
}

TEST_F(ComposerFilesTests, ShowsAnEntryListedTwiceOnce) {
    const std::pair<std::vector<std::string>, std::vector<std::string>> cases[] = {
        {{"main.cpp", "lib"}, {"main.cpp", "lib"}},
        {{"main.cpp", "lib", "main.cpp", "main.cpp"}, {"main.cpp", "lib"}},
    };
    for (const auto& [listed, shown] : cases) {
        composer.browseAtFiles("src");
        DirListing answer{sent.lastSequence(), "/srv/app/src", {}};
        for (const std::string& name : listed)
            answer.entries.push_back({name, false});
        composer.receive(frame(answer));
        std::vector<std::string> names;
        for (const DirEntry& entry : composer.atEntries())
            names.push_back(entry.name);
        EXPECT_EQ(names, shown);
    }
}

TEST_F(ComposerFilesTests, LearningANewRootForgetsTheOldListing) {
    int changes = 0;
    composer.onWorkspaceRootChange = [&] { ++changes; };
    composer.learn("/srv/app");
    composer.learn("");
    EXPECT_EQ(changes, 0);
    composer.learn("/srv/app/");
    composer.browseAtFiles("src");
    EXPECT_EQ(sent.last<BrowseDir>().path, "/srv/app//src");
    composer.learn("/home/me");
    EXPECT_EQ(changes, 2);
    composer.receive(frame(listing(sent.lastSequence(), "/srv/app/src", "late")));
    EXPECT_TRUE(composer.atEntries().empty());
}

TEST_F(ComposerFilesTests, ReferencesAndTokensAreAppendedWithOneSpace) {
    EXPECT_EQ(VelmorFilesSheet::draft("", std::vector<std::string>{"a", "", "b"}), "@a @b ");
    EXPECT_EQ(VelmorFilesSheet::draft("see ", std::vector<std::string>{"a"}), "see @a ");
    EXPECT_EQ(VelmorFilesSheet::appending("[image 1]", "look"), "look [image 1] ");

    composer.insertAtFiles({"src/a.cpp"});
    composer.insertAtFile(DirEntry{"b.cpp", false});
    composer.insertToken("");
    composer.insertToken("#tag");
    EXPECT_EQ(composer.draft(), "@src/a.cpp @b.cpp #tag ");
}

TEST_F(ComposerFilesTests, AHarnessTokenReplacesTheOneUnderTheCaretAndMovesIt) {
    composer.setDraft("see @sr now");
    composer.updateDraftCaret(7);
    composer.insertHarnessToken("@src/", HarnessPlacement::caret);
    EXPECT_EQ(composer.draft(), "see @src/ now");
    EXPECT_EQ(composer.draftCaretUTF16(), 9);
    EXPECT_EQ(composer.caretRequest(), 9);
    composer.updateDraftCaret(13);
    composer.insertHarnessToken("$plan", HarnessPlacement::promptStart);
    EXPECT_EQ(composer.draft(), "$plan see @src/ now");
    EXPECT_EQ(composer.caretRequest(), 19);
}

} // namespace
} // namespace velmor
