#include "VelmorKit/Views/Chat/ChatMarkdownBlocks.h"

#include "VelmorKit/Views/Chat/ChatMarkdownPresenter.h"

#include <QSet>
#include <QVariantMap>

namespace velmor {
namespace {

constexpr int blockRole = Qt::UserRole + 1;

QString idOf(const QVariant& block) {
    return block.toMap().value("id").toString();
}

} // namespace

ChatMarkdownBlocks::ChatMarkdownBlocks(QObject* parent) : QAbstractListModel(parent) {}

void ChatMarkdownBlocks::setDocument(const ChatMarkdownDocument& document) {
    QVariantList blocks = toVariant(document);
    if (!keepsOrder(blocks)) {
        beginResetModel();
        rows_ = std::move(blocks);
        endResetModel();
        return;
    }
    QSet<QString> staying;
    for (const QVariant& block : blocks)
        staying.insert(idOf(block));
    for (qsizetype row = rows_.size() - 1; row >= 0; --row) {
        if (staying.contains(idOf(rows_[row])))
            continue;
        beginRemoveRows({}, static_cast<int>(row), static_cast<int>(row));
        rows_.removeAt(row);
        endRemoveRows();
    }
    // What is left of the rows is in the new order, so each new block either is the next row or
    // comes before it.
    for (qsizetype row = 0; row < blocks.size(); ++row) {
        const int at = static_cast<int>(row);
        if (row < rows_.size() && idOf(rows_[row]) == idOf(blocks[row])) {
            if (rows_[row] != blocks[row]) {
                rows_[row] = blocks[row];
                Q_EMIT dataChanged(index(at), index(at), {blockRole});
            }
            continue;
        }
        beginInsertRows({}, at, at);
        rows_.insert(row, blocks[row]);
        endInsertRows();
    }
}

bool ChatMarkdownBlocks::keepsOrder(const QVariantList& blocks) const {
    QSet<QString> ids;
    for (const QVariant& block : blocks)
        ids.insert(idOf(block));
    if (ids.size() != blocks.size())
        return false;
    qsizetype next = 0;
    for (const QVariant& row : rows_) {
        if (!ids.contains(idOf(row)))
            continue;
        while (next < blocks.size() && idOf(blocks[next]) != idOf(row))
            ++next;
        if (next == blocks.size())
            return false;
        ++next;
    }
    return true;
}

int ChatMarkdownBlocks::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant ChatMarkdownBlocks::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid) ||
        role != blockRole)
        return {};
    return rows_[index.row()];
}

QHash<int, QByteArray> ChatMarkdownBlocks::roleNames() const {
    return {{blockRole, "block"}};
}

} // namespace velmor
