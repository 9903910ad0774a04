#include "support/WaitUntil.h"

#include <QCoreApplication>
#include <QTimer>

namespace velmor::testing {

bool waitUntil(const std::function<bool()>& condition, Duration limit) {
    // A condition may depend on another process, which raises no event here.
    QTimer recheck;
    recheck.start(5ms);

    const Instant deadline = continuousNow() + limit;
    while (!condition()) {
        if (continuousNow() > deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

} // namespace velmor::testing
