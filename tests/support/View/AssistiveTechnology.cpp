#include "support/View/AssistiveTechnology.h"

#include <QAccessible>
#include <QtGui/private/qguiapplication_p.h>
#include <QtGui/qpa/qplatformaccessibility.h>
#include <QtGui/qpa/qplatformintegration.h>

namespace velmor::testing {
namespace {

void setPlatformActive(bool active) {
    QGuiApplicationPrivate::platformIntegration()->accessibility()->setActive(active);
}

} // namespace

AssistiveTechnology::AssistiveTechnology() : wasActive_(QAccessible::isActive()) {
    setPlatformActive(true);
}

AssistiveTechnology::~AssistiveTechnology() {
    setPlatformActive(wasActive_);
}

} // namespace velmor::testing
