#include "support/View/DisabledChanges.h"

#include <QAccessibleInterface>
#include <QtGui/private/qguiapplication_p.h>
#include <QtGui/qpa/qplatformaccessibility.h>
#include <QtGui/qpa/qplatformintegration.h>

#include <algorithm>
#include <vector>

namespace velmor::testing {
namespace {

std::vector<const QObject*> announced;

void record(QAccessibleEvent* event) {
    if (event->type() == QAccessible::StateChanged &&
        static_cast<QAccessibleStateChangeEvent*>(event)->changedStates().disabled)
        announced.push_back(event->object());
}

// Updates reach a handler only while an assistive technology's bridge has made the platform's
// accessibility active, which the off-screen platform never does by itself.
void setPlatformActive(bool active) {
    QGuiApplicationPrivate::platformIntegration()->accessibility()->setActive(active);
}

} // namespace

DisabledChanges::DisabledChanges()
    : wasActive_(QAccessible::isActive()), previous_(QAccessible::installUpdateHandler(record)) {
    announced.clear();
    setPlatformActive(true);
}

DisabledChanges::~DisabledChanges() {
    setPlatformActive(wasActive_);
    QAccessible::installUpdateHandler(previous_);
}

int DisabledChanges::take(const QObject* object) {
    const auto count = std::count(announced.begin(), announced.end(), object);
    std::erase(announced, object);
    return static_cast<int>(count);
}

} // namespace velmor::testing
