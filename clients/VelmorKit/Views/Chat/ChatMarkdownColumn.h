#pragma once

// Qt first: the meta-object compiler reads the standard headers correctly only after Qt's own.
#include <QAbstractItemModel>
#include <QPointer>
#include <QQmlComponent>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <cstddef>
#include <optional>
#include <vector>

namespace velmor {

/// Stacks the views of a message's blocks, one under the other, as tall as they all are, and
/// makes the view of a block only when the block comes near the screen: a message of ten
/// thousand blocks costs their measures, a few hundredths of a millisecond each, and a screenful
/// of views.
///
/// A block whose view is not made yet is measured by one view kept aside for that, which takes
/// each such block in turn, so its place is exact before its view exists; a block that begins
/// near the screen gets its view without being measured first. A view that goes far from the
/// screen is let go of, its height kept, unless its `holdsState` property is true: what the user
/// did to it (a selection, a code block's "Copied") stays for as long as its block does.
///
/// The delegate is made with the required property `block`, a row's "block" role, and gets its
/// new value when the row changes. The column sets each view's position and width; the view's
/// height is its own.
class ChatMarkdownColumn : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QAbstractItemModel* model READ model WRITE setModel NOTIFY modelChanged)
    Q_PROPERTY(QQmlComponent* delegate READ delegate WRITE setDelegate NOTIFY delegateChanged)
    /// The size of the views' text, whose change measures every block again.
    Q_PROPERTY(double textScale MEMBER textScale_ WRITE setTextScale NOTIFY textScaleChanged)

public:
    /// Points beyond each edge of the screen within which views are made before they show.
    static constexpr double readyMargin = 400;
    /// Points beyond each edge of the screen past which views are let go of: further out than
    /// `readyMargin`, so that a view scrolled just past its edge is not made again at once.
    static constexpr double releaseMargin = 2 * readyMargin;

    explicit ChatMarkdownColumn(QQuickItem* parent = nullptr);
    ~ChatMarkdownColumn() override;

    QAbstractItemModel* model() const { return model_; }
    void setModel(QAbstractItemModel* model);
    QQmlComponent* delegate() const { return delegate_; }
    void setDelegate(QQmlComponent* delegate);
    void setTextScale(double textScale);

Q_SIGNALS:
    void modelChanged();
    void delegateChanged();
    void textScaleChanged();

protected:
    void componentComplete() override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;
    void updatePolish() override;

private:
    struct Row {
        /// Null while the block is far from the screen.
        QQuickItem* view = nullptr;
        double height = 0;
        bool measured = false;
    };

    void reset();
    void insertRows(int first, int last);
    void removeRows(int first, int last);
    void changeRows(int first, int last);

    struct Span {
        double top = 0;
        double bottom = 0;
    };

    QVariant blockAt(std::size_t row) const;
    /// A view of the row's block, with `parent` as its parent item; null if it can't be made.
    QQuickItem* make(std::size_t row, QQuickItem* parent);
    /// Places the rows from `first` on, which all lie past the screen, so that no view is made
    /// for them: each below the one before.
    void placePastTheScreen(std::size_t first);
    /// Makes the row's view in the column. False when it can't be made.
    bool makeView(std::size_t row);
    /// Lets go of a view, later, since the change that drops it may come from within it.
    void discard(QQuickItem* view);
    void measure(std::size_t row);
    void invalidateMeasures();
    /// Stands the views just made, rows in ascending order, in the order of their blocks, which
    /// screen readers follow.
    void stackInOrder(const std::vector<std::size_t>& made);
    /// Where the column lies within `margin` of the screen, in its own coordinates; none while it
    /// is hidden or off screen.
    std::optional<Span> nearScreen(double margin) const;
    /// Lets go of the views that lie beyond `kept` and hold no state.
    void releaseFarViews(const std::optional<Span>& kept);
    /// The row whose view `view` is, if any.
    std::optional<std::size_t> rowOf(const QQuickItem* view) const;
    /// Lays the column out again from `row` on.
    void markStale(std::size_t row);
    /// Follows the items that carry this one, whose moves move it on the screen.
    void followAncestors();
    void scheduleLayout();

    QPointer<QAbstractItemModel> model_;
    QPointer<QQmlComponent> delegate_;
    std::vector<QMetaObject::Connection> modelConnections_;
    std::vector<QMetaObject::Connection> ancestorConnections_;
    std::vector<Row> rows_;
    /// Where each row begins, and past the last where the column ends: right above `stale_`.
    std::vector<double> tops_{0};
    /// The first row whose height or place may have changed since the last layout.
    std::size_t stale_ = 0;
    QQuickItem* measurer_ = nullptr;
    double textScale_ = 1;
};

} // namespace velmor
