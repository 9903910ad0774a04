#pragma once

#include "VelmorKit/Markdown/ChatMarkdownDocument.h"

#include <QAbstractListModel>

#include <cstddef>
#include <memory>
#include <vector>

namespace velmor {

/// The blocks of a message's document, as a list whose rows follow the blocks: what
/// `ChatMarkdownView` takes as `document`. When the message changes, as one that is still being
/// written does, the rows of the blocks that read as before stay as they are, at the start and at
/// the end of the message; of the others, a block whose id stays keeps its row, and so its view
/// with the view's state (a code block's "Copied", how far it is scrolled), and rows come and go
/// only for the rest. A change costs what it changes and a comparison of the blocks around it,
/// never a row for each block.
///
/// Each row holds the one role "block", the map of `toVariant` of its block, made when it is read.
/// The list keeps the document alone, shared with whoever gave it. Main thread only.
class ChatMarkdownBlocks : public QAbstractListModel {
    Q_OBJECT

public:
    explicit ChatMarkdownBlocks(QObject* parent = nullptr);

    /// Shows `document`; none shows no blocks.
    void setDocument(std::shared_ptr<const ChatMarkdownDocument> document);
    /// Shows a copy of `document`.
    void setDocument(const ChatMarkdownDocument& document);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    /// Where a row's block is, while a change is being told: in the new document, or in the one
    /// before for a row yet to go or to change.
    struct Source {
        bool isNew = true;
        std::size_t block = 0;
    };

    Source sourceOf(std::size_t row) const;
    /// Tells how the rows between those that stay at the start and at the end become the new
    /// document's blocks from `newBegin` to `newEnd`. The comparison is of the two documents, and
    /// there is one whenever rows of the one before stay.
    void changeMiddle(std::size_t newBegin, std::size_t newEnd,
                      ChatMarkdownDocument::Comparison* comparison);
    /// Tells that the middle's rows from `first` on, `count` of them, changed.
    void tellChanged(std::size_t first, std::size_t count);

    std::shared_ptr<const ChatMarkdownDocument> document_;
    std::shared_ptr<const ChatMarkdownDocument> previous_;
    /// The rows are the new document's first `prefix_` blocks, then those of `middle_`, then its
    /// last `suffix_` blocks. Between changes they are all the first.
    std::size_t prefix_ = 0;
    std::vector<Source> middle_;
    std::size_t suffix_ = 0;
};

} // namespace velmor
