#include "VelmorKit/Markdown/ChatMarkdownDocument.h"
#include "VelmorKit/Views/Chat/ChatMarkdownBlocks.h"
#include "VelmorKit/Views/Chat/ChatMarkdownPresenter.h"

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
    EXPECT_EQ(inserts.size(), 2 + 2 + 1);
    EXPECT_EQ(removals.size(), 1 + 3);
    EXPECT_EQ(changes.size(), 1);
}

} // namespace
} // namespace velmor::testing
