#include "VelmorKit/Markdown/ChatMarkdownDocument.h"
#include "VelmorKit/Views/Chat/ChatMarkdownBlocks.h"
#include "VelmorKit/Views/Chat/ChatMarkdownPresenter.h"
#include "support/MarkdownShapes.h"
#include "support/ResidentMemory.h"

#include <QAbstractItemModelTester>
#include <QPersistentModelIndex>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace velmor::testing {
namespace {

QVariantList rowsOf(const ChatMarkdownBlocks& blocks) {
    QVariantList rows;
    for (int row = 0; row < blocks.rowCount(); ++row)
        rows.append(blocks.data(blocks.index(row), blocks.roleNames().key("block")));
    return rows;
}

// The rows that the signals caught name, from the first to the last of each.
int rowsIn(const QSignalSpy& signals) {
    int rows = 0;
    for (const QList<QVariant>& arguments : signals) {
        const bool ranged =
            arguments.at(0).canConvert<QModelIndex>() && arguments.at(1).canConvert<QModelIndex>();
        rows +=
            ranged ? arguments.at(1).toModelIndex().row() - arguments.at(0).toModelIndex().row() + 1
                   : arguments.at(2).toInt() - arguments.at(1).toInt() + 1;
    }
    return rows;
}

TEST(ChatMarkdownBlocks, KeepsTheRowOfEachBlockWhoseIdStays) {
    ChatMarkdownBlocks blocks;
    const QAbstractItemModelTester tester(&blocks,
                                          QAbstractItemModelTester::FailureReportingMode::Fatal);
    const QSignalSpy resets(&blocks, &QAbstractItemModel::modelReset);
    const QSignalSpy inserts(&blocks, &QAbstractItemModel::rowsInserted);
    const QSignalSpy removals(&blocks, &QAbstractItemModel::rowsRemoved);
    const QSignalSpy changes(&blocks, &QAbstractItemModel::dataChanged);

    blocks.setDocument(ChatMarkdownDocument("# Plan\n\nFirst"));
    const QPersistentModelIndex heading(blocks.index(0));
    // The message grows: its paragraph changes in place and a list follows it.
    const char* texts[] = {
        "# Plan\n\nFirst, then more",
        "# Plan\n\nFirst, then more\n\n- one\n- two",
        "# Plan\n\nFirst, then more\n\n- one",
        "",
        "again",
    };
    for (const char* text : texts) {
        blocks.setDocument(ChatMarkdownDocument(text));
        EXPECT_EQ(rowsOf(blocks), toVariant(ChatMarkdownDocument(text))) << text;
        if (std::string_view(text).starts_with("# Plan")) {
            EXPECT_EQ(heading.row(), 0) << text;
        }
    }
    EXPECT_EQ(resets.size(), 0);
    EXPECT_EQ(rowsIn(inserts), 2 + 2 + 1);
    EXPECT_EQ(rowsIn(removals), 1 + 3);
    EXPECT_EQ(rowsIn(changes), 1);
}

// What the signals of one revision told: rows inserted, removed and changed.
struct Told {
    int inserted = 0;
    int removed = 0;
    int changed = 0;
    bool operator==(const Told&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Told& told) {
    return out << "+" << told.inserted << " -" << told.removed << " ~" << told.changed;
}

// The rows as a view that reads each row once and again only when told of its change holds them.
class Follower {
public:
    explicit Follower(const ChatMarkdownBlocks& blocks) : rows_(rowsOf(blocks)) {
        const auto read = [&blocks](int row) {
            return blocks.data(blocks.index(row), blocks.roleNames().key("block"));
        };
        QObject::connect(&blocks, &QAbstractItemModel::rowsInserted, &context_,
                         [this, read](const QModelIndex&, int first, int last) {
                             for (int row = first; row <= last; ++row)
                                 rows_.insert(row, read(row));
                         });
        QObject::connect(&blocks, &QAbstractItemModel::rowsRemoved, &context_,
                         [this](const QModelIndex&, int first, int last) {
                             rows_.remove(first, last - first + 1);
                         });
        QObject::connect(&blocks, &QAbstractItemModel::dataChanged, &context_,
                         [this, read](const QModelIndex& first, const QModelIndex& last) {
                             for (int row = first.row(); row <= last.row(); ++row)
                                 rows_[row] = read(row);
                         });
    }

    const QVariantList& rows() const { return rows_; }

private:
    QObject context_;
    QVariantList rows_;
};

Told revise(const std::string& text, const std::string& revised) {
    ChatMarkdownBlocks blocks;
    blocks.setDocument(ChatMarkdownDocument(text));
    const QAbstractItemModelTester tester(&blocks,
                                          QAbstractItemModelTester::FailureReportingMode::Fatal);
    const QSignalSpy resets(&blocks, &QAbstractItemModel::modelReset);
    const QSignalSpy inserts(&blocks, &QAbstractItemModel::rowsInserted);
    const QSignalSpy removals(&blocks, &QAbstractItemModel::rowsRemoved);
    const QSignalSpy changes(&blocks, &QAbstractItemModel::dataChanged);
    const Follower view(blocks);
    blocks.setDocument(std::make_shared<const ChatMarkdownDocument>(revised));
    const QVariantList rebuilt = toVariant(ChatMarkdownDocument(revised));
    EXPECT_EQ(rowsOf(blocks), rebuilt) << revised.substr(0, 40);
    // What the views were told leaves them as they would be made anew.
    EXPECT_TRUE(view.rows() == rebuilt) << revised.substr(0, 40);
    EXPECT_EQ(resets.size(), 0);
    return {rowsIn(inserts), rowsIn(removals), rowsIn(changes)};
}

TEST(ChatMarkdownBlocks, TellsARevisionAsWhatItChanged) {
    const std::string paragraphs = markdownOf(MarkdownShape::paragraphs, 3'000);
    const std::string table = markdownOf(MarkdownShape::table, 3'000);
    const struct {
        std::string text;
        std::string revised;
        Told told;
    } cases[] = {
        // Written on at the end, in the last block or in new ones.
        {paragraphs, paragraphs + "b", {.inserted = 1}},
        {paragraphs + "b", paragraphs + "bc\n\n- d", {.inserted = 1, .changed = 1}},
        {table, table + "b", {.changed = 1}},
        {"```sh\nmake", "```sh\nmake\nmake install\n```\n\nDone", {.inserted = 1, .changed = 1}},
        // Written before the rest, which moves every id after it.
        {paragraphs, "Before\n\n" + paragraphs, {.inserted = 1, .changed = 1}},
        // The first block goes, and the next one comes to the top.
        {"one\n\ntwo\n\nthree", "two\n\nthree", {.removed = 1, .changed = 1}},
        // Rewritten in the middle: in place, into another kind, or in two, which moves the ids
        // after it; and cut short at the end.
        {"one\n\ntwo\n\nthree", "one\n\n*two*\n\nthree", {.changed = 1}},
        {"one\n\ntwo\n\nthree", "one\n\n## two\n\nthree", {.changed = 1}},
        {"one\n\ntwo\n\nthree", "one\n\ntw\n\no\n\nthree", {.inserted = 1, .changed = 1}},
        {"one\n\ntwo\n\nthree\n\nfour", "one\n\ntwo", {.removed = 2}},
        // A line under a paragraph makes a heading of it, and cells of a line of prose.
        {"one\n\ntwo", "one\n\ntwo\n---", {.changed = 1}},
        {"one\n\na | b", "one\n\na | b\n--|--", {.inserted = 2, .removed = 1}},
        // A link defined at the end changes a block far before it.
        {"[x]\n\n" + paragraphs,
         "[x]\n\n" + paragraphs + "\n\n[x]: https://velmor.example",
         {.changed = 1}},
        {paragraphs, "", {.removed = int(ChatMarkdownDocument(paragraphs).blocks().size())}},
        {"", "one\n\ntwo", {.inserted = 2}},
        {"same", "same", {}},
    };
    for (const auto& [text, revised, told] : cases)
        EXPECT_EQ(revise(text, revised), told) << revised.substr(0, 40);
}

// A shown message is kept for as long as the transcript keeps it.
TEST(ChatMarkdownBlocks, KeepsLittleBesideTheDocumentItShows) {
    for (const MarkdownShape shape : {MarkdownShape::table, MarkdownShape::paragraphs}) {
        const std::string text = markdownOf(shape, largestMarkdownText);
        const auto document = std::make_shared<const ChatMarkdownDocument>(text);
        const std::size_t before = allocatedBytes();
        ChatMarkdownBlocks blocks;
        blocks.setDocument(document);
        const QVariant last =
            blocks.data(blocks.index(blocks.rowCount() - 1), blocks.roleNames().key("block"));
        EXPECT_EQ(last, toVariant(*document).back()) << nameOf(shape);
        EXPECT_LE(allocatedBytes() - before, text.size() / 8) << nameOf(shape);
    }
}

} // namespace
} // namespace velmor::testing
