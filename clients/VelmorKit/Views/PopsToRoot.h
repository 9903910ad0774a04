#pragma once

#include <QProperty>

#include <functional>

namespace velmor {

/// Sends a navigation stack back to its root whenever the root token changes after the stack
/// appeared; the value it first sees does nothing. The phone's shell changes the token, say when
/// the selected dock item is tapped again. Main thread only.
class PopsToRoot {
public:
    PopsToRoot(const QProperty<int>& rootToken, std::function<void()> popToRoot);

    PopsToRoot(const PopsToRoot&) = delete;
    PopsToRoot& operator=(const PopsToRoot&) = delete;

private:
    std::function<void()> popToRoot_;
    QProperty<int> seen_;
    QPropertyNotifier notifier_;
};

} // namespace velmor
