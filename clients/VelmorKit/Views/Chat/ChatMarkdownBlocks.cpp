#include "VelmorKit/Views/Chat/ChatMarkdownBlocks.h"

#include "VelmorKit/Views/Chat/ChatMarkdownPresenter.h"

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <utility>

namespace velmor {
namespace {

constexpr int blockRole = Qt::UserRole + 1;

std::size_t sizeOf(const std::shared_ptr<const ChatMarkdownDocument>& document) {
    return document ? document->blocks().size() : 0;
}

} // namespace

ChatMarkdownBlocks::ChatMarkdownBlocks(QObject* parent) : QAbstractListModel(parent) {}

void ChatMarkdownBlocks::setDocument(const ChatMarkdownDocument& document) {
    setDocument(std::make_shared<const ChatMarkdownDocument>(document));
}

void ChatMarkdownBlocks::setDocument(std::shared_ptr<const ChatMarkdownDocument> document) {
    const std::size_t before = sizeOf(document_);
    const std::size_t after = sizeOf(document);
    std::optional<ChatMarkdownDocument::Comparison> comparison;
    std::size_t prefix = 0;
    std::size_t suffix = 0;
    if (document_ && document) {
        // Most often the message was written on at its end, and its blocks up to there are
        // packed alike.
        prefix = document_->sharedBlocks(*document);
        comparison.emplace(*document_, *document);
        const std::size_t shorter = std::min(before, after);
        while (prefix < shorter && comparison->alike(prefix, prefix))
            ++prefix;
        // The first block alone has no space above it.
        while (suffix < shorter - prefix &&
               (before - 1 - suffix == 0) == (after - 1 - suffix == 0) &&
               comparison->alike(before - 1 - suffix, after - 1 - suffix))
            ++suffix;
    }
    previous_ = std::exchange(document_, std::move(document));
    prefix_ = prefix;
    suffix_ = suffix;
    for (std::size_t block = prefix; block < before - suffix; ++block)
        middle_.push_back({.isNew = false, .block = block});
    changeMiddle(prefix, after - suffix, comparison ? &*comparison : nullptr);
    prefix_ = after;
    suffix_ = 0;
    middle_.clear();
    middle_.shrink_to_fit();
    previous_.reset();
}

void ChatMarkdownBlocks::changeMiddle(std::size_t newBegin, std::size_t newEnd,
                                      ChatMarkdownDocument::Comparison* comparison) {
    // A block whose id stays keeps its row, if those that stay come in the same order, ids being
    // unique.
    std::unordered_map<std::int64_t, std::size_t> newIds;
    for (std::size_t block = newBegin; block < newEnd; ++block)
        newIds.emplace(document_->blockId(block), block);
    bool keepsIds = newIds.size() == newEnd - newBegin;
    std::vector<bool> stays(middle_.size(), false);
    std::size_t next = newBegin;
    for (std::size_t row = 0; keepsIds && row < middle_.size(); ++row) {
        const auto found = newIds.find(previous_->blockId(middle_[row].block));
        if (found == newIds.end())
            continue;
        keepsIds = found->second >= next;
        stays[row] = true;
        next = found->second + 1;
    }
    if (!keepsIds)
        stays.assign(stays.size(), false);

    // The rows that go, a run at a time from the end.
    for (std::size_t end = middle_.size(); end > 0;) {
        if (stays[end - 1]) {
            --end;
            continue;
        }
        std::size_t begin = end - 1;
        while (begin > 0 && !stays[begin - 1])
            --begin;
        beginRemoveRows({}, static_cast<int>(prefix_ + begin), static_cast<int>(prefix_ + end - 1));
        middle_.erase(middle_.begin() + static_cast<std::ptrdiff_t>(begin),
                      middle_.begin() + static_cast<std::ptrdiff_t>(end));
        endRemoveRows();
        end = begin;
    }

    // What is left is in the new order, so each new block either takes the next row that stays
    // or comes before it.
    std::size_t row = 0;
    const auto takesNextRow = [&](std::size_t block) {
        return row < middle_.size() && !middle_[row].isNew &&
               previous_->blockId(middle_[row].block) == document_->blockId(block);
    };
    std::size_t changedFrom = 0;
    std::size_t changed = 0;
    for (std::size_t block = newBegin; block < newEnd;) {
        if (takesNextRow(block)) {
            const std::size_t old =
                std::exchange(middle_[row], {.isNew = true, .block = block}).block;
            if ((old == 0) != (block == 0) || !comparison->alike(old, block)) {
                changedFrom = changed == 0 ? row : changedFrom;
                ++changed;
            } else {
                tellChanged(changedFrom, std::exchange(changed, 0));
            }
            ++row;
            ++block;
            continue;
        }
        tellChanged(changedFrom, std::exchange(changed, 0));
        std::size_t count = 1;
        while (block + count < newEnd && !takesNextRow(block + count))
            ++count;
        beginInsertRows({}, static_cast<int>(prefix_ + row),
                        static_cast<int>(prefix_ + row + count - 1));
        std::vector<Source> inserted(count);
        for (std::size_t at = 0; at < count; ++at)
            inserted[at] = {.isNew = true, .block = block + at};
        middle_.insert(middle_.begin() + static_cast<std::ptrdiff_t>(row), inserted.begin(),
                       inserted.end());
        endInsertRows();
        row += count;
        block += count;
    }
    tellChanged(changedFrom, changed);
}

void ChatMarkdownBlocks::tellChanged(std::size_t first, std::size_t count) {
    if (count == 0)
        return;
    Q_EMIT dataChanged(index(static_cast<int>(prefix_ + first)),
                       index(static_cast<int>(prefix_ + first + count - 1)), {blockRole});
}

ChatMarkdownBlocks::Source ChatMarkdownBlocks::sourceOf(std::size_t row) const {
    if (row < prefix_)
        return {.isNew = true, .block = row};
    if (row - prefix_ < middle_.size())
        return middle_[row - prefix_];
    return {.isNew = true, .block = sizeOf(document_) - suffix_ + (row - prefix_ - middle_.size())};
}

int ChatMarkdownBlocks::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(prefix_ + middle_.size() + suffix_);
}

QVariant ChatMarkdownBlocks::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid) ||
        role != blockRole)
        return {};
    const Source source = sourceOf(static_cast<std::size_t>(index.row()));
    const ChatMarkdownDocument& document = source.isNew ? *document_ : *previous_;
    return toVariant(document.blocks()[source.block], document.blockId(0));
}

QHash<int, QByteArray> ChatMarkdownBlocks::roleNames() const {
    return {{blockRole, "block"}};
}

} // namespace velmor
