#include "support/View/DisabledChanges.h"

#include <QAccessibleInterface>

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

} // namespace

DisabledChanges::DisabledChanges() : previous_(QAccessible::installUpdateHandler(record)) {
    announced.clear();
}

DisabledChanges::~DisabledChanges() {
    QAccessible::installUpdateHandler(previous_);
}

int DisabledChanges::take(const QObject* object) {
    const auto count = std::count(announced.begin(), announced.end(), object);
    std::erase(announced, object);
    return static_cast<int>(count);
}

} // namespace velmor::testing
