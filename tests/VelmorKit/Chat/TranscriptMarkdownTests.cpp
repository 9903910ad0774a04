#include "HeldParse.h"
#include "TranscriptFixture.h"
#include "VelmorPlatform/Linux/EventLoopScheduler.h"
#include "support/MarkdownShapes.h"
#include "support/ResidentMemory.h"
#include "support/WaitUntil.h"

namespace velmor::testing {
namespace {

class TranscriptMarkdown : public TranscriptFixture {
protected:
    const ChatViewModel::Row& row(std::size_t position) const { return model.rows().at(position); }

    static ChatItem withBlocks(std::string id, std::uint64_t index, std::vector<ChatBlock> blocks,
                               std::uint64_t revision = 1) {
        ChatItem item = userItem(std::move(id), index);
        item.revision = revision;
        item.blocks = std::move(blocks);
        return item;
    }

    static std::string paragraph(std::size_t bytes) { return std::string(bytes, 'x'); }
};

TEST_F(TranscriptMarkdown, ShortBodyIsParsedAtOnceAndLongOneInTheBackground) {
    open({assistantItem("short", 1, paragraph(4096)), assistantItem("long", 2, paragraph(4097))});
    EXPECT_TRUE(row(0).document);
    EXPECT_FALSE(row(1).document);
    EXPECT_FALSE(row(0).blockDocuments.size());

    scheduler.runUntilIdle();
    ASSERT_TRUE(row(1).document);
    EXPECT_EQ(row(1).document->blocks()[0].plainText(), paragraph(4097));
}

TEST_F(TranscriptMarkdown, BlocksAreParsedByPositionAndOtherKindsNever) {
    open({withBlocks("mixed", 1, {markdownBlock("*short*"), markdownBlock(paragraph(5000))}),
          withBlocks("plain", 2, {textBlock("text"), {.kind = ChatBlockKind::Diff{"+a"}}})});
    EXPECT_EQ(row(0).blockDocuments.size(), 1u);
    EXPECT_TRUE(row(0).blockDocuments.contains(0));
    EXPECT_TRUE(row(1).blockDocuments.empty());
    EXPECT_FALSE(row(0).document);

    scheduler.runUntilIdle();
    EXPECT_EQ(row(0).blockDocuments.size(), 2u);
    EXPECT_TRUE(row(1).blockDocuments.empty());
    EXPECT_FALSE(scheduler.hasPendingWork());
}

TEST_F(TranscriptMarkdown, UnchangedTextIsNeverParsedAgain) {
    open({withBlocks("a", 1, {markdownBlock("one"), markdownBlock("two")})});
    const auto first = row(0).blockDocuments.at(0);
    const auto second = row(0).blockDocuments.at(1);

    // The first block kept its text and place; the second moved to a place of other text.
    event({withBlocks("a", 1, {markdownBlock("one"), markdownBlock("three"), markdownBlock("two")},
                      2)});
    EXPECT_EQ(row(0).blockDocuments.at(0), first);
    EXPECT_NE(row(0).blockDocuments.at(2), second);
    EXPECT_EQ(row(0).blockDocuments.at(2)->blocks()[0].plainText(), "two");
    EXPECT_EQ(row(0).blockDocuments.at(1)->blocks()[0].plainText(), "three");
}

TEST_F(TranscriptMarkdown, RevisionDuringTheParseDropsTheStaleCopy) {
    open({assistantItem("a", 1, paragraph(5000))});
    scheduler.runOneTurn(); // the parse of revision 1 finishes off the main thread
    event({assistantItem("a", 1, paragraph(6000), 2)});
    EXPECT_FALSE(row(0).document);

    scheduler.runUntilIdle();
    EXPECT_EQ(row(0).revision, 2u);
    ASSERT_TRUE(row(0).document);
    EXPECT_EQ(row(0).document->blocks()[0].plainText(), paragraph(6000));
}

TEST_F(TranscriptMarkdown, RevisionOfUnchangedTextTakesOverTheParse) {
    open({assistantItem("a", 1, paragraph(5000))});
    scheduler.runOneTurn();
    event({assistantItem("a", 1, paragraph(5000), 2)});
    EXPECT_FALSE(row(0).document);

    scheduler.runOneTurn(); // the write-back
    EXPECT_EQ(row(0).revision, 2u);
    EXPECT_TRUE(row(0).document);
    EXPECT_FALSE(scheduler.hasPendingWork());
}

// A reload cancels the running parse, whose result must neither reach the rows nor end the parse
// that the reload started.
TEST_F(TranscriptMarkdown, ReplaceCancelsTheParseButNotItsSuccessor) {
    open({assistantItem("a", 1, paragraph(5000))});
    scheduler.runOneTurn();
    model.reloadLatest(50);
    answer({assistantItem("b", 1, paragraph(7000))});
    EXPECT_FALSE(row(0).document);

    scheduler.runUntilIdle();
    ASSERT_EQ(model.rows().size(), 1u);
    ASSERT_TRUE(row(0).document);
    EXPECT_EQ(row(0).document->blocks()[0].plainText(), paragraph(7000));
}

TEST_F(TranscriptMarkdown, RefreshQueuesUnparsedRowsForTheNextShownChange) {
    open({assistantItem("a", 1, paragraph(5000))});
    model.disconnect();
    scheduler.runUntilIdle();
    EXPECT_FALSE(row(0).document);

    model.loadNewest(50);
    answer({assistantItem("a", 1, paragraph(5000))});
    scheduler.runUntilIdle();
    EXPECT_TRUE(row(0).document);
}

// A row keeps its parsed markdown as long as it lives, and a host may fill every row of a
// generation with the largest text of the worst shape.
TEST_F(TranscriptMarkdown, KeepsASmallMultipleOfTheTextParsed) {
    // Bytes kept for each byte of text, at most: in any shape, and in plain prose.
    constexpr double anyShape = 30;
    constexpr double prose = 3;
    open({});
    std::uint64_t index = 0;
    // What the transcript holds for a row of the text, and its parse once it is done. A user's
    // text is never parsed.
    const auto held = [&](const std::string& text, bool parsed) {
        const std::size_t before = allocatedBytes();
        const std::string id = std::to_string(++index);
        event({parsed ? assistantItem(id, index, text) : userItem(id, index, text)});
        scheduler.runUntilIdle();
        EXPECT_EQ(row(index - 1).document != nullptr, parsed);
        return double(allocatedBytes() - before);
    };
    for (const MarkdownShape shape : markdownShapes) {
        const std::string text = markdownOf(shape, largestMarkdownText);
        const double kept = (held(text, true) - held(text, false)) / double(text.size());
        EXPECT_LE(kept, shape == MarkdownShape::words ? prose : anyShape) << nameOf(shape);
    }
}

/// The parse on the worker threads of the real scheduler, which revisions, a reload and the end of
/// the model meet while it runs.
class TranscriptMarkdownOnThreads : public BasicTranscriptFixture<EventLoopScheduler> {
protected:
    static std::string paragraph(std::uint64_t revision) {
        return std::string(10'000 + revision, 'x');
    }

    bool isParsed(std::size_t position, std::uint64_t revision) const {
        const auto& row = model.rows().at(position);
        return row.revision == revision && row.document &&
               row.document->blocks()[0].plainText() == paragraph(revision);
    }
};

TEST_F(TranscriptMarkdownOnThreads, RevisionsAndAReloadMeetARunningParse) {
    open({assistantItem("a", 1, paragraph(1)), assistantItem("b", 2, paragraph(1))});
    for (std::uint64_t revision = 2; revision <= 8; ++revision)
        event({assistantItem("a", 1, paragraph(revision), revision)});
    ASSERT_TRUE(waitUntil([&] { return isParsed(0, 8) && isParsed(1, 1); }));

    model.reloadLatest(50);
    answer({assistantItem("c", 1, paragraph(2), 2)});
    ASSERT_TRUE(waitUntil([&] { return isParsed(0, 2); }));
    ASSERT_EQ(model.rows().size(), 1u);

    // The model goes while a parse is still running.
    event({assistantItem("c", 1, paragraph(3), 3)});
}

TEST_F(TranscriptMarkdownOnThreads, AShortRowLeavesItsParseToTheBackgroundWhileTheParserIsTaken) {
    // Held on a worker thread in the middle of the library's inlines, where a long row's parse
    // spends its time.
    const auto held = std::make_shared<HeldParse>();
    std::optional<bool> struck;
    const Task background =
        scheduler.offload([held] { return held->struck(); }, [&](bool found) { struck = found; });
    EXPECT_TRUE(waitUntil([&] { return held->isHeld(); }));

    // The row is shown at once, its markdown parsed once the parser is free.
    open({assistantItem("short", 1, "~~done~~ **now**"), userItem("user", 2, "hello")});
    ASSERT_EQ(model.rows().size(), 2u);
    EXPECT_FALSE(model.rows().at(0).document);
    held->letGo();
    ASSERT_TRUE(waitUntil([&] { return model.rows().at(0).document != nullptr; }));
    const AttributedText& text = model.rows().at(0).document->blocks().at(0).text;
    EXPECT_EQ(text.characters(), "done now");
    EXPECT_EQ(text.runs().at(0).attributes.inlineIntents, InlineIntent::strikethrough);

    // Nor did the row's parse take the strikethrough away from the one on the worker thread.
    ASSERT_TRUE(waitUntil([&] { return struck.has_value(); }));
    EXPECT_TRUE(*struck);

    // With the parser free, a short row is parsed as it is made.
    event({assistantItem("next", 3, "~~also~~")});
    EXPECT_TRUE(model.rows().at(2).document);
}

} // namespace
} // namespace velmor::testing
