#pragma once

#include <QAbstractNativeEventFilter>

#include <cstdint>
#include <functional>

class QPainterPath;
class QWindow;

namespace velmor {

/// Whether a compositing manager draws the screen, so that what a window leaves transparent shows
/// what lies beneath it, and not black. On X11 that is whether the screen's compositing manager
/// selection has an owner, followed as one comes or goes; elsewhere there always is one.
class MacCompositing final : public QAbstractNativeEventFilter {
public:
    /// Needs the application object.
    MacCompositing();
    ~MacCompositing() override;

    bool isActive() const { return active_; }
    /// Called when a compositing manager has come or gone.
    std::function<void()> onChange;

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;

private:
    bool active_ = true;
    std::uint32_t selection_ = 0;
    int selectionEvent_ = -1;
};

/// Asks the window manager to leave the window out of task bars and pagers. Before the window is
/// shown: a window manager forgets the hint when the window is hidden.
void skipTaskbarAndPager(QWindow& window);

/// Lets only the clicks within `area`, in the window's own coordinates, reach the window, once it
/// has been made: the others go to what lies beneath it, as though it weren't there. An empty area
/// gives it all of them again.
void takeClicksWithin(QWindow& window, const QPainterPath& area);

} // namespace velmor
