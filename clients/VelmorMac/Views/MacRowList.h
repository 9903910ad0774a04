#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QSet>
#include <QString>
#include <QVariantMap>

#include <algorithm>
#include <type_traits>
#include <vector>

namespace velmor {

/// A screen's rows as a view's repeater takes them, kept row by row. Each row is known by its key,
/// the member `key` of `Row`, a `QString` or a `std::string`; when the rows are given again, a row
/// whose key stays keeps its place in the model, and so its view, with the view's focus and hover:
/// it only tells that it changed, and only when it did. Rows come and go, or move, only where their
/// keys do, so a change costs what it changes. Rows that share a key are told apart by their order
/// among themselves, whatever characters the keys hold.
///
/// The one role, "row", is `Row::toVariant()`. Main thread only.
template <class Row, auto key>
class MacRowList final : public QAbstractListModel {
public:
    explicit MacRowList(QObject* parent = nullptr) : QAbstractListModel(parent) {}

    const std::vector<Row>& rows() const { return rows_; }

    void assign(const std::vector<Row>& next) {
        const std::vector<Identity> nextKeys = identitiesOf(next);
        const QSet<Identity> staying(nextKeys.begin(), nextKeys.end());
        removeAllBut(staying);

        QSet<Identity> kept(keys_.begin(), keys_.end());
        for (std::size_t at = 0; at < next.size();) {
            if (!kept.contains(nextKeys[at])) {
                at += insertRun(next, nextKeys, at, kept);
                continue;
            }
            if (keys_[at] != nextKeys[at])
                moveHere(nextKeys[at], at);
            if (!(rows_[at] == next[at])) {
                rows_[at] = next[at];
                const QModelIndex changed = index(static_cast<int>(at));
                Q_EMIT dataChanged(changed, changed, {rowRole});
            }
            ++at;
        }
    }

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(rows_.size());
    }

    QVariant data(const QModelIndex& at, int role) const override {
        if (!checkIndex(at, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid) ||
            role != rowRole)
            return {};
        return rows_[static_cast<std::size_t>(at.row())].toVariant();
    }

    QHash<int, QByteArray> roleNames() const override { return {{rowRole, "row"}}; }

private:
    static constexpr int rowRole = Qt::UserRole + 1;

    /// A row's key and how many rows of the same key come before it.
    struct Identity {
        QString text;
        int ordinal = 0;

        bool operator==(const Identity&) const = default;
        friend std::size_t qHash(const Identity& identity, std::size_t seed = 0) {
            return qHashMulti(seed, identity.text, identity.ordinal);
        }
    };

    static QString keyOf(const Row& row) {
        if constexpr (std::is_same_v<std::remove_cvref_t<decltype(row.*key)>, QString>)
            return row.*key;
        else
            return QString::fromStdString(row.*key);
    }

    static std::vector<Identity> identitiesOf(const std::vector<Row>& rows) {
        std::vector<Identity> identities;
        identities.reserve(rows.size());
        QHash<QString, int> seen;
        for (const Row& row : rows) {
            QString own = keyOf(row);
            const int earlier = seen[own]++;
            identities.push_back({std::move(own), earlier});
        }
        return identities;
    }

    /// Removes the rows whose keys are not among `staying`, a run of neighbours at a time.
    void removeAllBut(const QSet<Identity>& staying) {
        for (std::size_t end = keys_.size(); end > 0;) {
            if (staying.contains(keys_[end - 1])) {
                --end;
                continue;
            }
            std::size_t first = end - 1;
            while (first > 0 && !staying.contains(keys_[first - 1]))
                --first;
            beginRemoveRows({}, static_cast<int>(first), static_cast<int>(end - 1));
            rows_.erase(rows_.begin() + std::ptrdiff_t(first), rows_.begin() + std::ptrdiff_t(end));
            keys_.erase(keys_.begin() + std::ptrdiff_t(first), keys_.begin() + std::ptrdiff_t(end));
            endRemoveRows();
            end = first;
        }
    }

    /// Inserts the new rows from `at` on up to the next one that the model holds already, and
    /// returns how many.
    std::size_t insertRun(const std::vector<Row>& next, const std::vector<Identity>& nextKeys,
                          std::size_t at, QSet<Identity>& kept) {
        std::size_t end = at;
        while (end < next.size() && !kept.contains(nextKeys[end]))
            ++end;
        beginInsertRows({}, static_cast<int>(at), static_cast<int>(end - 1));
        rows_.insert(rows_.begin() + std::ptrdiff_t(at), next.begin() + std::ptrdiff_t(at),
                     next.begin() + std::ptrdiff_t(end));
        keys_.insert(keys_.begin() + std::ptrdiff_t(at), nextKeys.begin() + std::ptrdiff_t(at),
                     nextKeys.begin() + std::ptrdiff_t(end));
        endInsertRows();
        for (std::size_t row = at; row < end; ++row)
            kept.insert(nextKeys[row]);
        return end - at;
    }

    /// Moves the row of `wanted`, which lies after `at`, to `at`. Rows seldom move, so the search
    /// is a plain one.
    void moveHere(const Identity& wanted, std::size_t at) {
        const auto from = std::size_t(
            std::find(keys_.begin() + std::ptrdiff_t(at), keys_.end(), wanted) - keys_.begin());
        beginMoveRows({}, static_cast<int>(from), static_cast<int>(from), {}, static_cast<int>(at));
        const auto rotate = [&](auto& values) {
            std::rotate(values.begin() + std::ptrdiff_t(at), values.begin() + std::ptrdiff_t(from),
                        values.begin() + std::ptrdiff_t(from + 1));
        };
        rotate(rows_);
        rotate(keys_);
        endMoveRows();
    }

    std::vector<Row> rows_;
    std::vector<Identity> keys_;
};

} // namespace velmor
