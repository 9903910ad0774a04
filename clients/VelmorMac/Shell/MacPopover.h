#pragma once

#include "VelmorMac/Shell/MacScreenTable.h"
#include "VelmorMac/Shell/MacX11Desktop.h"

#include <QMargins>
#include <QPoint>

#include <memory>

class QPainterPath;
class QQmlEngine;
class QQuickView;
class QScreen;

namespace velmor {

class MacRootViewModel;

/// The window that holds the root view. Beside a tray icon it is a borderless panel that closes
/// when it loses focus, left out of task bars and pagers, with a shadow around it where a
/// compositing manager can show one (and following one that comes or goes); without a tray it is an
/// ordinary window, and each time it becomes active again counts as an opening. The style follows
/// the tray as it comes and goes. Escape on a screen without Back or Cancel puts the popover away.
/// The screens fit the usable height of the screen that the popover shows on, which it follows as
/// the popover moves and as that screen changes. QML is loaded at the first opening, not before.
class MacPopover final : public QObject {
public:
    enum class Style { besideTrayIcon, window };

    /// Readies the QML engine for the screens' modules, before anything is loaded.
    using PrepareEngine = std::function<void(QQmlEngine&)>;

    MacPopover(MacRootView& root, const MacScreenTable& screens, PrepareEngine prepareEngine,
               Style style);
    ~MacPopover() override;

    /// Asked when the user closes the ordinary window.
    std::function<void()> onCloseRequested;

    bool isOpen() const;
    Style style() const { return style_; }
    /// Hides the popover, to show it again in the new style at its next opening.
    void setStyle(Style style);

    /// Opens beside `click`, where the tray icon was clicked, or where the window was.
    void open(std::optional<QPoint> click = std::nullopt);
    void close();
    /// What Escape on the menu does: closes the panel, or minimizes the window, since closing
    /// that quits.
    void putAway();

    /// Shows a message in a small window of its own, in place of one that shows still.
    void showNotice(const QString& title, const QString& message);

    /// The window, once it has been opened. For pictures of it.
    QQuickView* view() const { return view_.get(); }

private:
    void load();
    /// Flags, colour, margins and shape for the style and the compositing manager's presence.
    void dress();
    /// The part of the window around the panel that holds its shadow.
    QMargins margins() const;
    void resized();
    /// The panel's rounded outline within the window beside the icon; nothing for a window.
    QPainterPath outline() const;
    /// Keeps a panel that can't have a transparent margin to its rounded shape, and lets the clicks
    /// on a margin through.
    void shape();
    void place(QPoint click);
    /// Tells the screens the usable height of `screen`, now and whenever it changes.
    void followScreen(QScreen* screen);
    void activeChanged();
    void closed(std::string_view source);
    /// Marks the popover's first frame, and the first that shows the menu, for the launch trace.
    void markFirstFrames();
    bool eventFilter(QObject* watched, QEvent* event) override;

    MacRootView& root_;
    const MacScreenTable& screens_;
    PrepareEngine prepareEngine_;
    Style style_;
    MacCompositing compositing_;
    std::unique_ptr<QQmlEngine> engine_;
    std::unique_ptr<MacRootViewModel> model_;
    std::unique_ptr<QQuickView> view_;
    std::unique_ptr<QQuickView> notice_;
    QMetaObject::Connection screenGeometry_;
    /// The margins that the content has now.
    QMargins margins_;
    /// Where the panel was last placed from.
    std::optional<QPoint> click_;
    bool wasActive_ = false;
    bool menuMarked_ = false;
};

} // namespace velmor
