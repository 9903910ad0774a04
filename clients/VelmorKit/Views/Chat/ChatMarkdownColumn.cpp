#include "VelmorKit/Views/Chat/ChatMarkdownColumn.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>

#include <algorithm>
#include <span>
#include <utility>

namespace velmor {
ChatMarkdownColumn::ChatMarkdownColumn(QQuickItem* parent) : QQuickItem(parent) {
    setFlag(ItemHasContents, false);
}

ChatMarkdownColumn::~ChatMarkdownColumn() {
    for (QMetaObject::Connection& connection : modelConnections_)
        disconnect(connection);
    for (QMetaObject::Connection& connection : ancestorConnections_)
        disconnect(connection);
    for (Row& row : rows_)
        delete row.view;
    delete measurer_;
}

void ChatMarkdownColumn::setModel(QAbstractItemModel* model) {
    if (model_ == model)
        return;
    for (QMetaObject::Connection& connection : modelConnections_)
        disconnect(connection);
    modelConnections_.clear();
    model_ = model;
    if (model) {
        using Model = QAbstractItemModel;
        const auto whole = [this] { reset(); };
        modelConnections_ = {
            connect(model, &Model::modelReset, this, whole),
            connect(model, &Model::layoutChanged, this, whole),
            connect(model, &Model::rowsMoved, this, whole),
            connect(model, &Model::rowsInserted, this,
                    [this](const QModelIndex&, int first, int last) { insertRows(first, last); }),
            connect(model, &Model::rowsRemoved, this,
                    [this](const QModelIndex&, int first, int last) { removeRows(first, last); }),
            connect(model, &Model::dataChanged, this,
                    [this](const QModelIndex& first, const QModelIndex& last) {
                        changeRows(first.row(), last.row());
                    }),
            connect(model, &QObject::destroyed, this, [this] { setModel(nullptr); }),
        };
    }
    reset();
    Q_EMIT modelChanged();
}

void ChatMarkdownColumn::setDelegate(QQmlComponent* delegate) {
    if (delegate_ == delegate)
        return;
    delegate_ = delegate;
    delete std::exchange(measurer_, nullptr);
    reset();
    Q_EMIT delegateChanged();
}

void ChatMarkdownColumn::setTextScale(double textScale) {
    if (textScale_ == textScale)
        return;
    textScale_ = textScale;
    invalidateMeasures();
    Q_EMIT textScaleChanged();
}

void ChatMarkdownColumn::componentComplete() {
    QQuickItem::componentComplete();
    followAncestors();
    scheduleLayout();
}

void ChatMarkdownColumn::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.width() != oldGeometry.width())
        invalidateMeasures();
    scheduleLayout();
}

void ChatMarkdownColumn::itemChange(ItemChange change, const ItemChangeData& value) {
    QQuickItem::itemChange(change, value);
    if (change == ItemParentHasChanged || change == ItemSceneChange) {
        followAncestors();
        scheduleLayout();
    } else if (change == ItemVisibleHasChanged) {
        // A column hidden, or under a hidden item, makes no views until it shows.
        scheduleLayout();
    }
}

void ChatMarkdownColumn::reset() {
    for (Row& row : rows_)
        discard(row.view);
    // The rows follow the model with or without a delegate, so that its changes always find
    // theirs; they are measured and shown once one comes.
    rows_ = std::vector<Row>(model_ ? static_cast<std::size_t>(model_->rowCount()) : 0);
    tops_.assign(rows_.size() + 1, 0);
    stale_ = 0;
    scheduleLayout();
}

void ChatMarkdownColumn::insertRows(int first, int last) {
    const auto count = static_cast<std::size_t>(last - first + 1);
    rows_.insert(rows_.begin() + first, count, Row{});
    tops_.insert(tops_.begin() + first + 1, count, tops_[static_cast<std::size_t>(first)]);
    markStale(static_cast<std::size_t>(first));
}

void ChatMarkdownColumn::removeRows(int first, int last) {
    for (int row = first; row <= last; ++row)
        discard(rows_[static_cast<std::size_t>(row)].view);
    rows_.erase(rows_.begin() + first, rows_.begin() + last + 1);
    tops_.erase(tops_.begin() + first + 1, tops_.begin() + last + 2);
    markStale(static_cast<std::size_t>(first));
}

void ChatMarkdownColumn::changeRows(int first, int last) {
    for (auto row = static_cast<std::size_t>(first); row <= static_cast<std::size_t>(last); ++row) {
        // A view takes its block's new value and tells of its new height itself.
        if (rows_[row].view)
            rows_[row].view->setProperty("block", blockAt(row));
        else
            rows_[row].measured = false;
    }
    markStale(static_cast<std::size_t>(first));
}

QVariant ChatMarkdownColumn::blockAt(std::size_t row) const {
    static const QByteArray role = "block";
    return model_->data(model_->index(static_cast<int>(row), 0), model_->roleNames().key(role));
}

QQuickItem* ChatMarkdownColumn::make(std::size_t row, QQuickItem* parent) {
    if (!delegate_)
        return nullptr;
    QQmlContext* context = delegate_->creationContext();
    QObject* object = delegate_->beginCreate(context ? context : qmlContext(this));
    auto* view = qobject_cast<QQuickItem*>(object);
    if (!view) {
        delete object;
        return nullptr;
    }
    QQmlEngine::setObjectOwnership(view, QQmlEngine::CppOwnership);
    delegate_->setInitialProperties(view, {{"block", blockAt(row)}});
    view->setParentItem(parent);
    view->setWidth(width());
    delegate_->completeCreate();
    return view;
}

void ChatMarkdownColumn::discard(QQuickItem* view) {
    if (!view)
        return;
    disconnect(view, nullptr, this, nullptr);
    view->setParentItem(nullptr);
    view->deleteLater();
}

void ChatMarkdownColumn::measure(std::size_t index) {
    Row& row = rows_[index];
    row.measured = true;
    // The measuring view stands in no window, so nothing draws it or speaks it.
    if (!measurer_) {
        measurer_ = make(index, nullptr);
    } else {
        measurer_->setWidth(width());
        measurer_->setProperty("block", blockAt(index));
    }
    row.height = measurer_ ? measurer_->height() : 0;
}

void ChatMarkdownColumn::invalidateMeasures() {
    for (Row& row : rows_)
        row.measured = row.view != nullptr;
    markStale(0);
}

void ChatMarkdownColumn::updatePolish() {
    const std::optional<Span> near = nearScreen(readyMargin);
    std::vector<std::size_t> made;
    // The rows above `stale` keep their places, so of those only the ones near the screen are
    // looked at, for views to make; the rest are laid out again, top down, so that each block's
    // place is known before it is tried against the screen. A block that begins there has its
    // view made at once rather than being measured first. A change, which marks its rows stale,
    // then costs the rows from it on and a screenful, not a look at every row.
    std::size_t stale = std::exchange(stale_, rows_.size());
    std::size_t row = stale;
    if (near) {
        const auto bottoms = std::span(tops_).subspan(1, stale);
        // A row of no height at the screen's edge gets a view too.
        row = static_cast<std::size_t>(std::ranges::upper_bound(bottoms, near->top - 1) -
                                       bottoms.begin());
    }
    while (row < rows_.size()) {
        const double top = tops_[row];
        const auto reaches = [&](double bottom) {
            return near && top < near->bottom && bottom > near->top;
        };
        if (row < stale && !reaches(tops_[row + 1] + 1)) {
            row = stale;
            continue;
        }
        if (!(near && top < near->bottom)) {
            placePastTheScreen(row);
            break;
        }
        Row& entry = rows_[row];
        // A measured row that ends above the screen only takes its place.
        if (row >= stale && !entry.view && entry.measured &&
            top + std::max(entry.height, 1.0) <= near->top) {
            tops_[row + 1] = top + entry.height;
            ++row;
            continue;
        }
        if (!entry.view && reaches(top + 1) && makeView(row))
            made.push_back(row);
        if (!entry.view && !entry.measured)
            measure(row);
        if (!entry.view && reaches(top + entry.height) && makeView(row))
            made.push_back(row);
        if (entry.view)
            entry.height = entry.view->height();
        // A row above the stale ones that changed its height moves all those below it.
        if (row + 1 < stale && tops_[row + 1] != top + entry.height)
            stale = row + 1;
        tops_[row + 1] = top + entry.height;
        if (QQuickItem* view = entry.view) {
            view->setPosition({0, top});
            view->setWidth(width());
        }
        ++row;
    }
    setImplicitHeight(tops_.back());
    releaseFarViews(nearScreen(releaseMargin));
    stackInOrder(made);
}

void ChatMarkdownColumn::placePastTheScreen(std::size_t first) {
    for (std::size_t row = first; row < rows_.size(); ++row) {
        Row& entry = rows_[row];
        if (!entry.view && !entry.measured)
            measure(row);
        if (QQuickItem* view = entry.view) {
            entry.height = view->height();
            view->setPosition({0, tops_[row]});
            view->setWidth(width());
        }
        tops_[row + 1] = tops_[row] + entry.height;
    }
}

bool ChatMarkdownColumn::makeView(std::size_t row) {
    QQuickItem* view = make(row, this);
    if (!view)
        return false;
    rows_[row].view = view;
    rows_[row].measured = true;
    connect(view, &QQuickItem::heightChanged, this, [this, view] {
        if (const std::optional<std::size_t> row = rowOf(view))
            markStale(*row);
    });
    return true;
}

void ChatMarkdownColumn::stackInOrder(const std::vector<std::size_t>& made) {
    if (made.empty())
        return;
    // Each new view goes before the view of the nearest block after it.
    QQuickItem* following = nullptr;
    for (std::size_t row = made.back() + 1; row < rows_.size() && !following; ++row)
        following = rows_[row].view;
    auto next = made.rbegin();
    for (std::size_t row = made.back() + 1; row-- > made.front();) {
        QQuickItem* view = rows_[row].view;
        if (!view)
            continue;
        if (next != made.rend() && *next == row) {
            if (following)
                view->stackBefore(following);
            ++next;
        }
        following = view;
    }
}

void ChatMarkdownColumn::releaseFarViews(const std::optional<Span>& kept) {
    // Where the screen is not known, nothing is far from it.
    if (!kept)
        return;
    // The views are the column's children, and there are only about a screenful of them.
    for (QQuickItem* child : childItems()) {
        const std::optional<std::size_t> row = rowOf(child);
        if (!row || (tops_[*row + 1] > kept->top && tops_[*row] < kept->bottom) ||
            child->property("holdsState").toBool())
            continue;
        discard(std::exchange(rows_[*row].view, nullptr));
    }
}

std::optional<std::size_t> ChatMarkdownColumn::rowOf(const QQuickItem* view) const {
    // A view stands where its row begins, unless rows came or went above it since.
    const auto tops = std::span(tops_).first(rows_.size());
    const auto first =
        static_cast<std::size_t>(std::ranges::lower_bound(tops, view->y()) - tops.begin());
    for (std::size_t row = first; row < rows_.size() && tops_[row] == view->y(); ++row)
        if (rows_[row].view == view)
            return row;
    const auto found = std::ranges::find(rows_, view, &Row::view);
    if (found == rows_.end())
        return std::nullopt;
    return static_cast<std::size_t>(found - rows_.begin());
}

void ChatMarkdownColumn::markStale(std::size_t row) {
    stale_ = std::min(stale_, row);
    scheduleLayout();
}

std::optional<ChatMarkdownColumn::Span> ChatMarkdownColumn::nearScreen(double margin) const {
    const QQuickWindow* shown = window();
    if (!shown || !isVisible())
        return std::nullopt;
    QRectF area = mapRectFromScene(QRectF(QPointF(), shown->size()));
    for (const QQuickItem* ancestor = parentItem(); ancestor; ancestor = ancestor->parentItem())
        if (ancestor->clip())
            area &= mapRectFromItem(ancestor, ancestor->boundingRect());
    if (area.isEmpty())
        return std::nullopt;
    return Span{.top = area.top() - margin, .bottom = area.bottom() + margin};
}

void ChatMarkdownColumn::followAncestors() {
    for (QMetaObject::Connection& connection : ancestorConnections_)
        disconnect(connection);
    ancestorConnections_.clear();
    const auto layout = [this] { scheduleLayout(); };
    for (QQuickItem* ancestor = parentItem(); ancestor; ancestor = ancestor->parentItem()) {
        ancestorConnections_.push_back(connect(ancestor, &QQuickItem::xChanged, this, layout));
        ancestorConnections_.push_back(connect(ancestor, &QQuickItem::yChanged, this, layout));
        ancestorConnections_.push_back(connect(ancestor, &QQuickItem::widthChanged, this, layout));
        ancestorConnections_.push_back(connect(ancestor, &QQuickItem::heightChanged, this, layout));
        ancestorConnections_.push_back(connect(ancestor, &QQuickItem::parentChanged, this, [this] {
            followAncestors();
            scheduleLayout();
        }));
    }
    if (QQuickWindow* shown = window()) {
        ancestorConnections_.push_back(connect(shown, &QWindow::widthChanged, this, layout));
        ancestorConnections_.push_back(connect(shown, &QWindow::heightChanged, this, layout));
    }
}

void ChatMarkdownColumn::scheduleLayout() {
    if (isComponentComplete())
        polish();
}

} // namespace velmor
