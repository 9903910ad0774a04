#pragma once

#include "VelmorKit/Common/AgentMarkImages.h"
#include "VelmorMac/Views/MacViewsModule.h"
#include "support/View/RenderedView.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QQuickItem>

#include <ostream>
#include <string>
#include <vector>

namespace velmor::testing {

/// A view of the popover's module, which the view's QML imports as VelmorMacViews, with the
/// engine marks of the client library's resources, as the application draws them.
inline RenderedView macView(std::string_view source, const QVariantMap& required = {},
                            QSizeF size = {}) {
    registerMacViews();
    return RenderedView(source, required, size, [](QQmlEngine& engine) { useEngineMarks(engine); });
}

/// The usable height of a 1024 × 600 screen at 125 %, in points: 480 less a desktop's top bar.
constexpr double smallScaledScreenHeight = 448;

/// Where the item's lower edge lies in the view, in points.
inline double bottomIn(const RenderedView& view, const QQuickItem& item) {
    return item.mapToItem(view.root(), QPointF(0, item.height())).y();
}

/// Whether the item shows whole within the scroll area's frame, as it is scrolled now.
inline bool showsWhole(const QQuickItem& scroll, const QQuickItem& item) {
    const double top = item.mapToItem(&scroll, QPointF()).y();
    return top >= 0 && top + item.height() <= scroll.height();
}

inline QAccessibleInterface* accessibleOf(QQuickItem* item) {
    QAccessible::setActive(true);
    return QAccessible::queryAccessibleInterface(item);
}

/// An element as an assistive technology finds it: its role and name, and whether it is hidden.
struct AccessibleElement {
    QAccessible::Role role;
    std::string name;
    bool hidden;
    bool operator==(const AccessibleElement&) const = default;
    friend void PrintTo(const AccessibleElement& element, std::ostream* out) {
        *out << element.role << " \"" << element.name << (element.hidden ? "\" hidden" : "\"");
    }
};

/// Every element below the element, in the order of the tree.
inline void collect(QAccessibleInterface* element, std::vector<AccessibleElement>& found) {
    for (int i = 0; i < element->childCount(); ++i) {
        QAccessibleInterface* child = element->child(i);
        found.push_back({child->role(), child->text(QAccessible::Name).toStdString(),
                         bool(child->state().invisible)});
        collect(child, found);
    }
}

/// Every element in the view's window, with accessibility on.
inline std::vector<AccessibleElement> accessibleElements(const RenderedView& view) {
    QAccessible::setActive(true);
    std::vector<AccessibleElement> found;
    collect(QAccessible::queryAccessibleInterface(view.window()), found);
    return found;
}

/// The screen as a screen reader reads it, an element a line in the order of the tree: a text as
/// it reads, any other element after its role, and one that isn't shown marked "hidden".
inline std::vector<std::string> readOut(const RenderedView& view) {
    std::vector<std::string> lines;
    for (const AccessibleElement& element : accessibleElements(view)) {
        std::string line;
        switch (element.role) {
        case QAccessible::StaticText:
            break;
        case QAccessible::Button:
            line = "button: ";
            break;
        case QAccessible::CheckBox:
            line = "switch: ";
            break;
        case QAccessible::Graphic:
            line = "image: ";
            break;
        case QAccessible::Grouping:
            line = "group: ";
            break;
        case QAccessible::ScrollBar:
            line = "scroll bar: ";
            break;
        default:
            line = "role " + std::to_string(element.role) + ": ";
            break;
        }
        lines.push_back((element.hidden ? "hidden " : "") + line + element.name);
    }
    return lines;
}

} // namespace velmor::testing
