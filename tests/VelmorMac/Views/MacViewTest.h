#pragma once

#include "VelmorKit/Common/AgentMarkImages.h"
#include "VelmorMac/Views/MacViewsModule.h"
#include "support/View/RenderedView.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QQuickItem>

namespace velmor::testing {

/// A view of the popover's module, which the view's QML imports as VelmorMacViews, with the
/// engine marks of the client library's resources, as the application draws them.
inline RenderedView macView(std::string_view source, const QVariantMap& required = {},
                            QSizeF size = {}) {
    registerMacViews();
    return RenderedView(source, required, size, [](QQmlEngine& engine) { useEngineMarks(engine); });
}

inline QAccessibleInterface* accessibleOf(QQuickItem* item) {
    QAccessible::setActive(true);
    return QAccessible::queryAccessibleInterface(item);
}

} // namespace velmor::testing
