#pragma once

#include "VelmorKit/Markdown/ChatMarkdownDocument.h"

#include <QAbstractListModel>
#include <QVariantList>

namespace velmor {

/// The blocks of a message's document, as a list whose rows follow the blocks' ids: what
/// `ChatMarkdownView` takes as `document`. When the message changes, as one that is still being
/// written does, a block whose id stays keeps its row, and so its view with the view's state (a
/// code block's "Copied", how far it is scrolled); rows come and go only for blocks that do. Each
/// row holds the one role "block", the map of `toVariant(ChatMarkdownDocument)`. Main thread only.
class ChatMarkdownBlocks : public QAbstractListModel {
    Q_OBJECT

public:
    explicit ChatMarkdownBlocks(QObject* parent = nullptr);

    void setDocument(const ChatMarkdownDocument& document);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    /// Whether the rows whose ids stay come in the order of `blocks`, ids being unique.
    bool keepsOrder(const QVariantList& blocks) const;

    QVariantList rows_;
};

} // namespace velmor
