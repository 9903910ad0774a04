#include "VelmorMac/Shell/MacPopover.h"

#include "DuviduDesign/ContinuousCorners.h"
#include "VelmorKit/Common/AppLog.h"
#include "VelmorKit/Common/VelmorTrace.h"
#include "VelmorMac/Shell/MacPopoverPanel.h"
#include "VelmorMac/Shell/MacPopoverPlacement.h"
#include "VelmorMac/Shell/MacRootViewModel.h"
#include "VelmorMac/Shell/MacShellModule.h"
#include "VelmorMac/Views/MacScreenHeight.h"

#include <QGuiApplication>
#include <QPainterPath>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QScreen>

namespace velmor {
namespace {

/// Room for the panel's shadow around it, in points: it falls mostly below the panel, and barely
/// reaches above it.
constexpr int shadowMargin = 24;
constexpr int shadowTopMargin =
    int(MacPopoverPanel::shadowRadius - MacPopoverPanel::shadowOffset) + 2;
constexpr int shadowBottomMargin =
    int(MacPopoverPanel::shadowRadius + MacPopoverPanel::shadowOffset);

/// The colour of an ordinary window behind its panel.
const QColor windowColor(17, 21, 18);
/// Behind a panel without a margin, and so without a shadow: its own colour, which the corners that
/// its window's coarser shape leaves show.
const QColor unshadowedPanelColor(30, 36, 31);

} // namespace

MacPopover::MacPopover(MacRootView& root, const MacScreenTable& screens,
                       PrepareEngine prepareEngine, Style style)
    : root_(root), screens_(screens), prepareEngine_(std::move(prepareEngine)), style_(style) {
    compositing_.onChange = [this] {
        AppLog::app.info("compositing_changed active={}", compositing_.isActive());
        if (view_)
            dress();
    };
}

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
    view_->setTitle("Velmor");
    view_->setResizeMode(QQuickView::SizeViewToRootObject);
    margins_ = margins();
    view_->setInitialProperties({{"presenter", QVariant::fromValue<QObject*>(model_.get())},
                                 {"margin", margins_.left()},
                                 {"topMargin", margins_.top()},
                                 {"bottomMargin", margins_.bottom()}});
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
    connect(view_.get(), &QWindow::widthChanged, this, [this] { resized(); });
    connect(view_.get(), &QWindow::heightChanged, this, [this] { resized(); });
    connect(model_.get(), &MacRootViewModel::containerRadiusChanged, this, [this] { shape(); });
    markFirstFrames();
    view_->installEventFilter(this);
    dress();
}

QMargins MacPopover::margins() const {
    if (style_ != Style::besideTrayIcon || !compositing_.isActive())
        return {};
    return {shadowMargin, shadowTopMargin, shadowMargin, shadowBottomMargin};
}

void MacPopover::dress() {
    const bool isPanel = style_ == Style::besideTrayIcon;
    view_->setFlags(isPanel ? Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
                            : Qt::Window);
    view_->setColor(!isPanel             ? windowColor
                    : margins().isNull() ? unshadowedPanelColor
                                         : QColor(Qt::transparent));
    // The colour sets whether the window is made translucent; it stays so, for a compositing
    // manager that comes after the window has been made.
    QSurfaceFormat format = view_->requestedFormat();
    format.setAlphaBufferSize(8);
    view_->setFormat(format);
    // The window grows or shrinks by its margins around a panel that stays where it is.
    if (const QMargins wanted = margins(); wanted != margins_) {
        margins_ = wanted;
        if (QQuickItem* content = view_->rootObject()) {
            content->setProperty("margin", margins_.left());
            content->setProperty("topMargin", margins_.top());
            content->setProperty("bottomMargin", margins_.bottom());
        }
    }
    resized();
}

void MacPopover::resized() {
    shape();
    // The panel keeps to its place beside the icon as its screen or its margins change its size.
    if (isOpen() && style_ == Style::besideTrayIcon && click_)
        place(*click_);
}

QPainterPath MacPopover::outline() const {
    if (style_ != Style::besideTrayIcon)
        return {};
    return continuousRoundedRect(QRectF(QRect(QPoint(), view_->size()).marginsRemoved(margins_)),
                                 model_->containerRadius());
}

void MacPopover::shape() {
    // Without a compositing manager, what lies outside the panel's rounded corners would be black.
    view_->setMask(style_ != Style::besideTrayIcon || compositing_.isActive()
                       ? QRegion()
                       : QRegion(outline().toFillPolygon().toPolygon()));
    // With one, the margins show the shadow, and a click on them reaches what lies beneath.
    takeClicksWithin(*view_, outline());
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

void MacPopover::open(std::optional<QPoint> click) {
    if (!view_)
        load();
    if (style_ == Style::besideTrayIcon) {
        if (click)
            place(*click);
        // The hint goes with the window each time it is hidden.
        skipTaskbarAndPager(*view_);
    }
    view_->show();
    view_->raise();
    view_->requestActivate();
}

void MacPopover::setStyle(Style style) {
    if (style == style_)
        return;
    style_ = style;
    wasActive_ = false;
    if (!view_)
        return;
    close();
    // A window manager that has had the window as one kind may keep it so, with the task bar entry
    // that goes with it: the next opening makes a new one, which it meets as the other kind.
    view_->destroy();
    dress();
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

void MacPopover::place(QPoint click) {
    click_ = click;
    QScreen* screen = QGuiApplication::screenAt(click);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    // On that screen the panel may be of another height, which it takes at once.
    view_->setScreen(screen);
    // The panel's own size in whole points: the window's, its margins and a panel of a fraction of
    // a point rounded together, may be a point larger with margins than without.
    const QQuickItem* content = view_->rootObject();
    const QSize panel = content ? QSizeF(content->implicitWidth(), content->implicitHeight())
                                      .shrunkBy(QMarginsF(margins_))
                                      .toSize()
                                : view_->size().shrunkBy(margins_);
    view_->setPosition(MacPopoverPlacement::position(click, panel.grownBy(margins_), margins_,
                                                     screen->availableGeometry()));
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
    // A window manager that frames the window takes the clicks that it doesn't until it hears of
    // its shape, which it reads only while it has the window: it has it anew at each showing.
    if (watched == view_.get() && event->type() == QEvent::Expose && view_->isExposed() &&
        style_ == Style::besideTrayIcon)
        takeClicksWithin(*view_, outline());
    if (watched == view_.get() && event->type() == QEvent::Close && style_ == Style::window &&
        onCloseRequested) {
        event->ignore();
        onCloseRequested();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace velmor
