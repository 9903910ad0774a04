#include "VelmorMac/Shell/MacPopover.h"

#include "VelmorKit/Common/AppLog.h"
#include "VelmorKit/Common/VelmorTrace.h"
#include "VelmorMac/Shell/MacPopoverPanel.h"
#include "VelmorMac/Shell/MacRootViewModel.h"
#include "VelmorMac/Shell/MacShellModule.h"
#include "VelmorMac/Views/MacScreenHeight.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickView>
#include <QScreen>

namespace velmor {
namespace {

/// Room for the panel's shadow around it, in points.
constexpr double shadowMargin = 24;
constexpr double shadowBottomMargin = MacPopoverPanel::shadowRadius + MacPopoverPanel::shadowOffset;

/// The gap between the tray icon and the panel.
constexpr int gapToIcon = 4;

} // namespace

MacPopover::MacPopover(MacRootView& root, const MacScreenTable& screens,
                       PrepareEngine prepareEngine, Style style)
    : root_(root), screens_(screens), prepareEngine_(std::move(prepareEngine)), style_(style) {}

MacPopover::~MacPopover() {
    // The views go before the engine and the model they show.
    notice_.reset();
    view_.reset();
}

bool MacPopover::isOpen() const {
    return view_ && view_->isVisible();
}

void MacPopover::load() {
    engine_ = std::make_unique<QQmlEngine>();
    useShellModule(*engine_);
    if (prepareEngine_)
        prepareEngine_(*engine_);
    // The first screen is made with the model, before the window has a screen of its own.
    followScreen(QGuiApplication::primaryScreen());
    model_ = std::make_unique<MacRootViewModel>(root_, screens_);
    view_ = std::make_unique<QQuickView>(engine_.get(), nullptr);
    connect(view_.get(), &QWindow::screenChanged, this, &MacPopover::followScreen);
    followScreen(view_->screen());
    const bool isPanel = style_ == Style::besideTrayIcon;
    view_->setTitle("Velmor");
    view_->setResizeMode(QQuickView::SizeViewToRootObject);
    if (isPanel) {
        view_->setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        view_->setColor(Qt::transparent);
    } else {
        view_->setColor(QColor(17, 21, 18));
    }
    const bool margins = isPanel;
    view_->setInitialProperties({{"presenter", QVariant::fromValue<QObject*>(model_.get())},
                                 {"margin", margins ? shadowMargin : 0.0},
                                 {"bottomMargin", margins ? shadowBottomMargin : 0.0}});
    view_->setSource(QUrl(QString::fromLatin1(macRootView.data(), qsizetype(macRootView.size()))));
    for (const QQmlError& error : view_->errors())
        AppLog::app.error("root_view_failed error={}", error.toString().toStdString());

    connect(view_.get(), &QWindow::visibleChanged, this, [this](bool visible) {
        if (visible)
            root_.openSignal("onAppear");
        else
            closed("hidden");
    });
    connect(view_.get(), &QWindow::visibilityChanged, this, [this](QWindow::Visibility visibility) {
        if (visibility != QWindow::Hidden && visibility != QWindow::Minimized)
            root_.openSignal("occlusionVisible");
    });
    connect(view_.get(), &QWindow::activeChanged, this, [this] { activeChanged(); });
    connect(model_.get(), &MacRootViewModel::closeRequested, this, [this] { putAway(); });
    markFirstFrames();
    view_->installEventFilter(this);
}

void MacPopover::markFirstFrames() {
    connect(
        view_.get(), &QQuickWindow::frameSwapped, this,
        [] { VelmorTrace::mark("popover_first_frame"); }, Qt::SingleShotConnection);
    // The menu may come only after the service has answered.
    const auto markMenu = [this] {
        if (model_->screen() != QLatin1String("menu") || menuMarked_)
            return;
        menuMarked_ = true;
        connect(
            view_.get(), &QQuickWindow::frameSwapped, this,
            [] { VelmorTrace::mark("menu_first_frame"); }, Qt::SingleShotConnection);
    };
    connect(model_.get(), &MacRootViewModel::screenChanged, this, markMenu);
    markMenu();
}

void MacPopover::open(std::optional<QRect> anchor) {
    if (!view_)
        load();
    if (anchor && style_ == Style::besideTrayIcon)
        place(*anchor);
    view_->show();
    view_->raise();
    view_->requestActivate();
}

void MacPopover::close() {
    if (view_)
        view_->hide();
}

void MacPopover::putAway() {
    if (style_ == Style::besideTrayIcon)
        return close();
    // Closing the window quits, which also stops the service; set aside, it comes back as a
    // window does, and its next activation counts as an opening.
    view_->showMinimized();
}

void MacPopover::showNotice(const QString& title, const QString& message) {
    if (!engine_)
        load();
    notice_ = std::make_unique<QQuickView>(engine_.get(), nullptr);
    notice_->setTitle(title);
    notice_->setFlags(Qt::Dialog);
    notice_->setTransientParent(view_.get());
    notice_->setResizeMode(QQuickView::SizeViewToRootObject);
    notice_->setInitialProperties({{"title", title}, {"message", message}});
    notice_->setSource(
        QUrl(QString::fromLatin1(macNoticeView.data(), qsizetype(macNoticeView.size()))));
    for (const QQmlError& error : notice_->errors())
        AppLog::app.error("notice_view_failed error={}", error.toString().toStdString());
    if (QObject* content = notice_->rootObject())
        connect(content, SIGNAL(dismissed()), notice_.get(), SLOT(close()));
    notice_->show();
    notice_->requestActivate();
}

void MacPopover::place(const QRect& anchor) {
    QScreen* screen = QGuiApplication::screenAt(anchor.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    // On that screen the panel may be of another height, which it takes at once.
    view_->setScreen(screen);
    const QRect room = screen->availableGeometry();
    const QSize size = view_->size();
    // Below an icon in the upper half of the screen, above one in the lower half; centred on it.
    const bool below = anchor.center().y() < room.center().y();
    const int margin = int(shadowMargin);
    int x = anchor.center().x() - size.width() / 2;
    int y = below ? anchor.bottom() + gapToIcon - margin
                  : anchor.top() - gapToIcon - size.height() + int(shadowBottomMargin);
    x = std::clamp(x, room.left() - margin,
                   std::max(room.left(), room.right() - size.width() + margin));
    y = std::clamp(y, room.top() - margin, std::max(room.top(), room.bottom() - size.height()));
    view_->setPosition(x, y);
}

void MacPopover::followScreen(QScreen* screen) {
    disconnect(screenGeometry_);
    const auto tell = [this, screen] {
        root_.setScreenVisibleHeight(MacScreenHeight::visibleHeight(screen));
    };
    if (screen)
        screenGeometry_ = connect(screen, &QScreen::availableGeometryChanged, this, tell);
    tell();
}

void MacPopover::activeChanged() {
    const bool isActive = view_->isActive();
    if (style_ == Style::besideTrayIcon) {
        if (!isActive && wasActive_)
            close();
    } else if (isActive && !wasActive_) {
        root_.openSignal("occlusionVisible");
    } else if (!isActive && wasActive_) {
        closed("deactivated");
    }
    wasActive_ = isActive;
}

void MacPopover::closed(std::string_view source) {
    AppLog::app.debug("menu_close_signal source={}", source);
    root_.closed();
}

bool MacPopover::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view_.get() && event->type() == QEvent::Close && style_ == Style::window &&
        onCloseRequested) {
        event->ignore();
        onCloseRequested();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace velmor
