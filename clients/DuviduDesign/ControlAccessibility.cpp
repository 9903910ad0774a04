#include "DuviduDesign/ControlAccessibility.h"

#include <QAccessible>
#include <QQuickItem>
// Qt Quick's own interface for an item, which only its private headers offer. A control's
// interface must stay that one, with its roles, names, actions and children; public API could
// only replace it whole, and it cannot tell which items below a control are accessible.
#include <QtQuick/private/qaccessiblequickitem_p.h>

#include <memory>

namespace velmor {
namespace {

class AccessibleControl final : public QAccessibleQuickItem {
public:
    using QAccessibleQuickItem::QAccessibleQuickItem;

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleQuickItem::state();
        if (const QQuickItem* control = item())
            state.disabled = !control->isEnabled();
        return state;
    }

    // A button or a toggle is one element: its name tells what it shows. Qt Quick would list the
    // texts and marks drawn inside it after it as elements of their own, which a screen reader
    // then reads twice.
    int childCount() const override {
        return speaksAsOne() ? 0 : QAccessibleQuickItem::childCount();
    }
    QAccessibleInterface* child(int index) const override {
        return speaksAsOne() ? nullptr : QAccessibleQuickItem::child(index);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return speaksAsOne() ? -1 : QAccessibleQuickItem::indexOfChild(child);
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        return speaksAsOne() ? nullptr : QAccessibleQuickItem::childAt(x, y);
    }

private:
    bool speaksAsOne() const {
        const QAccessible::Role kind = role();
        return kind == QAccessible::Button || kind == QAccessible::CheckBox;
    }
};

// Announces a control's change of its disabled state. Qt Quick tells an item of its own enabling
// and of the ancestors' that reaches it. One connection a control, whatever its interfaces: while
// an item is being made, Qt can make more than one for it.
class DisabledAnnouncer : public QObject {
public:
    void follow(QQuickItem* control) {
        connect(control, &QQuickItem::enabledChanged, this, &DisabledAnnouncer::announce,
                Qt::UniqueConnection);
    }

private:
    void announce() {
        QAccessible::State changed;
        changed.disabled = true;
        QAccessibleStateChangeEvent event(sender(), changed);
        QAccessible::updateAccessibility(&event);
    }
};

// Asked for each class of an object from the most derived one up; Qt Quick's factory answers only
// at the plain item's class, above the control's, so this one is asked first.
QAccessibleInterface* controlInterface(const QString& className, QObject* object) {
    if (className != QLatin1String("QQuickControl"))
        return nullptr;
    auto* control = static_cast<QQuickItem*>(object);
    auto interface = std::make_unique<AccessibleControl>(control);
    // As Qt Quick's own: no interface for an item that takes no part in accessibility.
    if (!interface->isAccessible())
        return nullptr;
    static DisabledAnnouncer announcer;
    announcer.follow(control);
    return interface.release();
}

} // namespace

void useControlAccessibility() {
    QAccessible::installFactory(controlInterface);
}

} // namespace velmor
