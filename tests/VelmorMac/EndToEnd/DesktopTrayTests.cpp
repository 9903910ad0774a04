#include "Application.h"

namespace velmor::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

/// The trays of two desktops as Debian has them.
enum class Panel { xfce, lxqt };

std::string nameOf(Panel panel) {
    return panel == Panel::xfce ? "xfce" : "lxqt";
}

/// The screen's edge that the panel lies along; xfce's is always at the top.
enum class Edge { top, bottom, left };

std::string nameOf(Edge edge) {
    return edge == Edge::top ? "Top" : edge == Edge::bottom ? "Bottom" : "Left";
}

/// A desktop on the application's display: a session bus, a window manager that composites
/// nothing, and a panel along an edge of the screen with its status notifier tray, each with a
/// home of its own. The panel can start after the application, and go.
struct Desktop {
    Desktop(const QString& display, const TemporaryFolder& root, Panel panel, Edge edge = Edge::top)
        : panel_(panel) {
        const std::string home = root.path("desktop");
        std::filesystem::create_directories(home + "/.config/lxqt");
        std::filesystem::create_directories(home + "/.config/xfce4/xfconf/xfce-perchannel-xml");
        std::filesystem::permissions(home, std::filesystem::perms::owner_all);
        environment.insert("DISPLAY", display);
        environment.insert("HOME", QString::fromStdString(home));
        environment.insert("XDG_CONFIG_HOME", QString::fromStdString(home + "/.config"));
        environment.insert("XDG_CACHE_HOME", QString::fromStdString(home + "/.cache"));
        environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(home));
        bus.emplace(environment);
        address = bus->address;
        environment.insert("DBUS_SESSION_BUS_ADDRESS", address);
        // The tray stands between two spacers, away from the screen's edges.
        Files::writeAtomically(home + "/.config/lxqt/panel.conf", R"(panels=panel1
[panel1]
plugins=left,taskbar,statusnotifier,right
position=)" + nameOf(edge) + R"(
[left]
type=spacer
expandable=true
[right]
type=spacer
expandable=true
[taskbar]
type=taskbar
[statusnotifier]
type=statusnotifier
)");
        // The xfce tray ends the panel at the screen's right edge. It runs in a process of its own
        // and so shows last; at the panel's end nothing that loads after it pushes it aside.
        Files::writeAtomically(home + "/.config/xfce4/xfconf/xfce-perchannel-xml/xfce4-panel.xml",
                               R"(<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="dark-mode" type="bool" value="true"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="26"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
        <value type="int" value="2"/>
        <value type="int" value="3"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="tasklist"/>
    <property name="plugin-2" type="string" value="separator">
      <property name="expand" type="bool" value="true"/>
      <property name="style" type="uint" value="0"/>
    </property>
    <property name="plugin-3" type="string" value="systray"/>
  </property>
</channel>
)");
        start(windowManager, "openbox", {});
    }
    ~Desktop() {
        QDBusConnection::disconnectFromBus("desktop");
        for (QProcess* process : {&compositor, &tray, &settings, &windowManager}) {
            process->terminate();
            process->waitForFinished();
        }
    }

    void start(QProcess& process, const QString& program, const QStringList& arguments) {
        process.setProcessEnvironment(environment);
        process.start(program, arguments);
        process.waitForStarted();
    }
    /// The xfce panel reads its layout from its settings store, which a session starts on demand
    /// and the desktop's bus starts nothing: it is started here, once, before the first panel.
    bool startPanel() {
        if (panel_ == Panel::xfce && settings.state() == QProcess::NotRunning) {
            start(settings, XFCONF_FOLDER "/xfconfd", {});
            if (!waitUntil([&] { return isOnTheBus("org.xfce.Xfconf"); }, 20s))
                return false;
        }
        start(tray, panel_ == Panel::xfce ? "xfce4-panel" : "lxqt-panel", {});
        return true;
    }
    /// Whether the window manager has taken the screen. openbox loses a window mapped while it is
    /// still taking it, which a session avoids by starting applications only once it has.
    bool windowManagerIsThere() {
        return property({"-root", "_NET_SUPPORTING_WM_CHECK"}).contains("window id");
    }
    /// What xprop tells of a window's property.
    QString property(const QStringList& arguments) {
        QProcess xprop;
        xprop.setProcessEnvironment(environment);
        xprop.start("xprop", arguments);
        xprop.waitForFinished();
        return QString::fromUtf8(xprop.readAllStandardOutput());
    }
    /// Whether the panel's tray has come on the bus.
    bool trayIsThere() { return isOnTheBus("org.kde.StatusNotifierWatcher"); }
    bool isOnTheBus(const QString& name) {
        return QDBusConnection::connectToBus(address, "desktop")
            .interface()
            ->isServiceRegistered(name);
    }
    void startCompositor() { start(compositor, "xcompmgr", {}); }
    void stopCompositor() {
        compositor.terminate();
        compositor.waitForFinished();
    }
    void stopPanel() {
        trayLog += tray.readAllStandardError().toStdString();
        tray.terminate();
        // On a busy machine the xfce panel may take long to quit; a tray that is killed goes too.
        if (!tray.waitForFinished(5'000)) {
            tray.kill();
            tray.waitForFinished();
        }
    }
    /// What the panel has logged so far.
    const std::string& panelLog() {
        trayLog +=
            tray.readAllStandardError().toStdString() + tray.readAllStandardOutput().toStdString();
        return trayLog;
    }

    Panel panel_;
    std::optional<SessionBus> bus;
    QProcess settings;
    QProcess windowManager;
    QProcess tray;
    QProcess compositor;
    QString address;
    QProcessEnvironment environment;
    std::string trayLog;
};

struct OnADesktop : Application, ::testing::WithParamInterface<std::tuple<Panel, int, Edge>> {
    // Wide enough that a popover at twice the scale, centred on lxqt's icon, keeps off the edges;
    // xfce's, at the right edge, holds it against that edge.
    OnADesktop() : Application("2048x768x24") {}

    void SetUp() override {
        Application::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        desktop.emplace(displayName, root, std::get<Panel>(GetParam()), std::get<Edge>(GetParam()));
        ASSERT_TRUE(waitUntil([&] { return desktop->windowManagerIsThere(); }, 20s))
            << "openbox has not taken the screen";
    }

    void launchScaled() {
        QProcessEnvironment scaled;
        scaled.insert("QT_SCALE_FACTOR", QString::number(std::get<int>(GetParam())));
        launch(desktop->address, scaled);
    }

    /// Starts the panel, then the application, and tells where its icon shows.
    void launchInTheTray(std::optional<QPoint>& click) {
        ASSERT_TRUE(desktop->startPanel()) << "the xfce panel's settings store hasn't started";
        ASSERT_TRUE(waitUntil([&] { return desktop->trayIsThere(); }, 30s)) << desktop->panelLog();
        launchScaled();
        ASSERT_TRUE(waitUntil([&] { return (click = icon()).has_value(); }, 30s)) << log();
    }

    /// Clicks the icon and tells whether the popover shows. lxqt's tray, centred between spacers,
    /// may move from under the pointer as its task bar gives back a window's room; a click that
    /// the tray never passed on is then made again where the icon has gone. One that it did pass
    /// on is never repeated, since a second would close the popover.
    bool openFromTheIcon(QPoint& at) {
        const std::size_t activations = logged("tray_activated");
        click(QRect(at, QSize(1, 1)));
        return waitUntil(
            [&] {
                if (findWindow())
                    return true;
                const std::optional<QPoint> now = icon();
                if (now && (*now - at).manhattanLength() > 8 &&
                    logged("tray_activated") == activations) {
                    at = *now;
                    click(QRect(at, QSize(1, 1)));
                }
                return false;
            },
            20s);
    }

    /// Where the icon shows in the tray: its badge, the one spot of the setup colour in the panel
    /// outside the work area, where no window's panel comes.
    std::optional<QPoint> icon() {
        const QRect room = workArea();
        return centreOf(screenshot("0"), [&](QPoint at, QRgb colour) {
            return !room.contains(at) && qRed(colour) > 180 && qGreen(colour) > 90 &&
                   qGreen(colour) < 170 && qBlue(colour) < 100;
        });
    }

    /// The popover's panel as it shows in the work area: the pixels of its colour, their bounds
    /// and their centre.
    struct Shown {
        QRect bounds;
        QPoint centre;
    };
    std::optional<Shown> panelShown() {
        const QRect room = workArea();
        QRect bounds;
        const std::optional<QPoint> centre =
            centreOf(shownScreen = screenshot("0"), [&](QPoint at, QRgb colour) {
                const bool popover = room.contains(at) && std::abs(qRed(colour) - 30) <= 6 &&
                                     std::abs(qGreen(colour) - 36) <= 6 &&
                                     std::abs(qBlue(colour) - 31) <= 6;
                if (popover)
                    bounds |= QRect(at, QSize(1, 1));
                return popover;
            });
        if (!centre)
            return std::nullopt;
        return Shown{bounds, *centre};
    }

    /// The centre of the pixels that `wanted` picks.
    template <typename Picks>
    static std::optional<QPoint> centreOf(const QImage& screen, Picks wanted) {
        const QImage pixels = screen.convertToFormat(QImage::Format_RGB32);
        QPoint sum;
        int count = 0;
        for (int y = 0; y < pixels.height(); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
            for (int x = 0; x < pixels.width(); ++x)
                if (wanted(QPoint(x, y), line[x])) {
                    sum += QPoint(x, y);
                    ++count;
                }
        }
        if (count == 0)
            return std::nullopt;
        return sum / count;
    }

    /// The window's place on the screen, in the display's pixels.
    QRect geometry(const QString& of) {
        QRect area;
        for (const QString& line : xdotool({"getwindowgeometry", "--shell", of}).split('\n')) {
            const QString value = line.section('=', 1);
            if (line.startsWith("X="))
                area.moveLeft(value.toInt());
            else if (line.startsWith("Y="))
                area.moveTop(value.toInt());
            else if (line.startsWith("WIDTH="))
                area.setWidth(value.toInt());
            else if (line.startsWith("HEIGHT="))
                area.setHeight(value.toInt());
        }
        return area;
    }

    /// The screen less its panels, as the window manager tells it.
    QRect workArea() {
        const QStringList values =
            desktop->property({"-root", "_NET_WORKAREA"}).section('=', 1).split(',');
        if (values.size() < 4)
            return {};
        return {values[0].toInt(), values[1].toInt(), values[2].toInt(), values[3].toInt()};
    }

    /// Whether a click at that point goes to the popover: whether the server finds it under the
    /// pointer there, or the frame that the window manager holds it in. The server reads where the
    /// pointer is after it has moved it.
    bool takesTheClickAt(QPoint at) {
        const QString shell = xdotool({"mousemove", QString::number(at.x()),
                                       QString::number(at.y()), "getmouselocation", "--shell"});
        const QString found = shell.section("WINDOW=", 1).section('\n', 0, 0);
        QProcess xwininfo;
        xwininfo.setProcessEnvironment(desktop->environment);
        xwininfo.start("xwininfo", {"-tree", "-id", window});
        xwininfo.waitForFinished();
        const QString frame = QString::fromUtf8(xwininfo.readAllStandardOutput())
                                  .section("Parent window id: ", 1)
                                  .section(' ', 0, 0);
        return !found.isEmpty() &&
               (found == window || found.toULongLong() == frame.toULongLong(nullptr, 0));
    }

    QString windowStates(const QString& of) {
        return desktop->property({"-id", of, "_NET_WM_STATE"});
    }

    std::optional<Desktop> desktop;
    /// The screen as `panelShown()` last saw it.
    QImage shownScreen;
};

std::string described(const ::testing::TestParamInfo<std::tuple<Panel, int, Edge>>& info) {
    const Edge edge = std::get<Edge>(info.param);
    return nameOf(std::get<Panel>(info.param)) + (edge == Edge::top ? "" : "At" + nameOf(edge)) +
           "AtScale" + std::to_string(std::get<int>(info.param));
}

TEST_P(OnADesktop, MovesToATrayThatStartsLaterAndBackToTheWindowWhenItGoes) {
    launchScaled();
    ASSERT_TRUE(waitUntil([&] { return findWindow(); }, 20s)) << log();

    // As at a login, where the application starts before the panel.
    ASSERT_TRUE(desktop->startPanel());
    ASSERT_TRUE(waitUntil([&] { return icon().has_value(); }, 30s)) << log();
    EXPECT_TRUE(waitUntil([&] { return !findWindow(); })) << log();

    // Without a tray, the window is the way in again; it hasn't quit.
    desktop->stopPanel();
    EXPECT_TRUE(waitUntil([&] { return findWindow(); }, 20s)) << log();
    EXPECT_EQ(velmor.state(), QProcess::Running);
}

TEST_P(OnADesktop, OpensBelowATopPanelOutOfTheTaskBarWithoutAFrameAndASecondClickClosesIt) {
    const int scale = std::get<int>(GetParam());
    std::optional<QPoint> click;
    ASSERT_NO_FATAL_FAILURE(launchInTheTray(click));
    const QRect room = workArea();
    ASSERT_GT(room.top(), 0) << "a panel along the top";

    ASSERT_TRUE(openFromTheIcon(*click)) << log();
    QRect area;
    // The window manager may still move it once it shows.
    EXPECT_TRUE(waitUntil(
        [&] {
            area = geometry(window);
            return area.top() >= room.top();
        },
        10s))
        << area.top() << " over the panel ending at " << room.top();
    EXPECT_FALSE(area.contains(*click));
    // Centred below the icon, which the tray tells in the display's own pixels.
    const int centred = std::clamp(click->x() - area.width() / 2, 0, 2048 - area.width());
    EXPECT_NEAR(area.left(), centred, 2 * scale);
    EXPECT_THAT(windowStates(window).toStdString(), AllOf(HasSubstr("_NET_WM_STATE_SKIP_TASKBAR"),
                                                          HasSubstr("_NET_WM_STATE_SKIP_PAGER")))
        << log();

    // Nothing composites: a margin left for a shadow would show black around the panel.
    const QImage picture = screenshot();
    ASSERT_FALSE(picture.isNull());
    for (const QPoint edge : {QPoint(2 * scale, picture.height() / 2),
                              QPoint(picture.width() / 2, picture.height() - 2 * scale)}) {
        const QColor colour = picture.pixelColor(edge);
        EXPECT_GT(std::max({colour.red(), colour.green(), colour.blue()}), 12)
            << edge.x() << "," << edge.y() << " " << colour.name().toStdString();
    }

    // The pointer is still on the icon; xdotool waits long for a move that has nothing to do.
    xdotool({"click", "1"});
    EXPECT_TRUE(waitUntil([&] { return !findWindow(); })) << log();

    // The tray found every property it asked for, and a menu where the item says it is.
    desktop->stopPanel();
    EXPECT_THAT(desktop->panelLog(), Not(HasSubstr("UnknownProperty")));
    EXPECT_THAT(desktop->panelLog(), Not(HasSubstr("Getting layout failed")));
}

TEST_P(OnADesktop, IsReadAndSteeredByKeyboardBesideTheTrayAsAWindowAndBesideItAgain) {
    Accessibility accessibility(root, desktop->address);
    std::optional<QPoint> click;
    ASSERT_NO_FATAL_FAILURE(launchInTheTray(click));
    // What a screen reader finds, and where Tab and Escape lead, in the window of each kind.
    const auto steered = [&](bool escapeCloses) {
        EXPECT_TRUE(waitUntil(
            [&] { return accessibility.control("Velmor", Match::whole, "frame").has_value(); },
            20s))
            << accessibility.described();
        EXPECT_TRUE(accessibility.control("Allow velmord in the background"))
            << accessibility.described();
        xdotool({"key", "Tab"});
        EXPECT_TRUE(waitUntil([&] {
            const auto focus = accessibility.focused();
            return focus && focus->role == "push button" &&
                   focus->name == "Allow velmord in the background";
        })) << accessibility.described();
        if (!escapeCloses)
            return;
        xdotool({"key", "Escape"});
        EXPECT_TRUE(waitUntil([&] { return !findWindow(); })) << log();
    };

    ASSERT_TRUE(openFromTheIcon(*click)) << log();
    steered(true);

    // The tray goes: the popover is made again as an ordinary window, which Escape only minimizes.
    desktop->stopPanel();
    ASSERT_TRUE(waitUntil([&] { return findWindow(); }, 20s)) << log();
    xdotool({"windowfocus", "--sync", window});
    steered(false);

    // And back beside the tray that comes again.
    ASSERT_TRUE(desktop->startPanel());
    ASSERT_TRUE(waitUntil([&] { return (click = icon()).has_value(); }, 30s)) << log();
    ASSERT_TRUE(waitUntil([&] { return !findWindow(); }, 20s)) << log();
    ASSERT_TRUE(openFromTheIcon(*click)) << log();
    steered(true);
}

INSTANTIATE_TEST_SUITE_P(Trays, OnADesktop,
                         ::testing::Combine(::testing::Values(Panel::xfce, Panel::lxqt),
                                            ::testing::Values(1, 2), ::testing::Values(Edge::top)),
                         described);

/// On the desktops of the stories above, and beside a panel at the bottom and at the left.
struct BesideAPanel : OnADesktop {
    /// How far the panel lies from the work area's edge at the tray.
    int fromTheTray(QRect panel) {
        const QRect room = workArea();
        switch (std::get<Edge>(GetParam())) {
        case Edge::top:
            return panel.top() - room.top();
        case Edge::bottom:
            return room.bottom() - panel.bottom();
        case Edge::left:
            return panel.left() - room.left();
        }
        return -1;
    }
};

TEST_P(BesideAPanel, StaysInPlaceAsACompositingManagerComesAndGoesAndLetsClicksThroughItsShadow) {
    const int scale = std::get<int>(GetParam());
    std::optional<QPoint> click;
    ASSERT_NO_FATAL_FAILURE(launchInTheTray(click));
    ASSERT_TRUE(openFromTheIcon(*click)) << log();
    const QRect room = workArea();
    // Its panel a few pixels from the tray's edge of the work area, and within it. The window
    // manager may still move it once it shows.
    std::optional<Shown> bare;
    EXPECT_TRUE(waitUntil(
        [&] {
            bare = panelShown();
            return bare && room.contains(bare->bounds) && fromTheTray(bare->bounds) <= 12;
        },
        10s))
        << (bare ? fromTheTray(bare->bounds) : -1) << " px from the tray's edge";
    ASSERT_TRUE(bare) << log();
    const QRect window = geometry(this->window);

    // The margin that holds the shadow comes around it, and the panel stays where it was.
    const auto keepsItsPlace = [&](const char* when) {
        std::optional<Shown> now;
        EXPECT_TRUE(waitUntil(
            [&] {
                now = panelShown();
                return now && (now->centre - bare->centre).manhattanLength() <= 2;
            },
            10s))
            << when << ": the panel's middle at " << (now ? now->centre.x() : -1) << ","
            << (now ? now->centre.y() : -1) << ", before at " << bare->centre.x() << ","
            << bare->centre.y();
        EXPECT_TRUE(now && room.contains(now->bounds)) << when;
        return now;
    };
    desktop->startCompositor();
    ASSERT_TRUE(waitUntil([&] { return geometry(this->window).width() > window.width(); }, 20s))
        << log();
    EXPECT_EQ(geometry(this->window).width(), window.width() + 2 * 24 * scale);
    EXPECT_TRUE(waitUntil([&] { return logged("compositing_changed active=true") == 1; }, 5s))
        << log();
    const std::optional<Shown> shadowed = keepsItsPlace("with a compositing manager");
    ASSERT_TRUE(shadowed);
    // Below the panel, as far as the work area goes, its shadow only fades on the way to the
    // desktop, a level's rounding aside.
    const QImage screen = shownScreen.convertToFormat(QImage::Format_RGB32);
    const int x = shadowed->bounds.center().x();
    for (int y = shadowed->bounds.bottom() + 2 * scale + 1;
         y <= std::min(room.bottom(), shadowed->bounds.bottom() + 40 * scale); ++y) {
        const QRgb colour = screen.pixel(x, y);
        const QRgb above = screen.pixel(x, y - 1);
        ASSERT_TRUE(qRed(colour) >= qRed(above) - 1 && qGreen(colour) >= qGreen(above) - 1 &&
                    qBlue(colour) >= qBlue(above) - 1)
            << "darker at " << x << "," << y << ": " << QColor(colour).name().toStdString()
            << " below " << QColor(above).name().toStdString();
    }
    // The panel takes the clicks on it, out to its edges, in the display's pixels at any scale;
    // those on the margin beside it go to what lies beneath, once the window manager has heard.
    const QRect& panel = shadowed->bounds;
    for (const QPoint inside : {QPoint(panel.right() - 3 * scale, panel.center().y()),
                                QPoint(panel.center().x(), panel.bottom() - 3 * scale),
                                QPoint(panel.left() + 3 * scale, panel.center().y())})
        EXPECT_TRUE(takesTheClickAt(inside)) << "at " << inside.x() << "," << inside.y();
    const QPoint beside(panel.left() - 12 * scale, panel.center().y());
    EXPECT_TRUE(waitUntil([&] { return !takesTheClickAt(beside); }, 10s))
        << "at " << beside.x() << "," << beside.y();
    xdotool({"mousemove", "--sync", QString::number(click->x()), QString::number(click->y())});

    // Without it, the window is the panel alone again, still open and in its place.
    desktop->stopCompositor();
    EXPECT_TRUE(waitUntil([&] { return geometry(this->window).width() == window.width(); }, 20s))
        << log();
    EXPECT_TRUE(findWindow());
    EXPECT_TRUE(waitUntil([&] { return logged("compositing_changed active=false") == 1; }, 5s))
        << log();
    keepsItsPlace("without it again");

    // With it again, a click on the icon reaches the tray, through the margin where that lies over
    // the icon, and the popover closes.
    desktop->startCompositor();
    ASSERT_TRUE(waitUntil([&] { return geometry(this->window).width() > window.width(); }, 20s))
        << log();
    if (std::get<Edge>(GetParam()) == Edge::bottom) {
        EXPECT_TRUE(geometry(this->window).contains(*click));
    }
    const std::size_t activations = logged("tray_activated");
    // The pointer is still on the icon; xdotool waits long for a move that has nothing to do.
    xdotool({"click", "1"});
    EXPECT_TRUE(waitUntil([&] { return logged("tray_activated") > activations; })) << log();
    EXPECT_TRUE(waitUntil([&] { return !findWindow(); })) << log();

    // Opened afresh while it runs, the window that the window manager frames anew lets the
    // clicks on its margin through too, and takes those on its panel.
    xdotool({"click", "1"});
    ASSERT_TRUE(waitUntil([&] { return findWindow(); })) << log();
    std::optional<Shown> again;
    EXPECT_TRUE(waitUntil(
        [&] {
            again = panelShown();
            return again && (again->centre - bare->centre).manhattanLength() <= 2;
        },
        10s));
    ASSERT_TRUE(again);
    const QPoint middle = again->bounds.center();
    EXPECT_TRUE(takesTheClickAt(middle)) << "at " << middle.x() << "," << middle.y();
    const QPoint margin(again->bounds.left() - 12 * scale, middle.y());
    EXPECT_TRUE(waitUntil([&] { return !takesTheClickAt(margin); }, 10s))
        << "at " << margin.x() << "," << margin.y();
}

INSTANTIATE_TEST_SUITE_P(Trays, BesideAPanel,
                         ::testing::Values(std::tuple(Panel::xfce, 1, Edge::top),
                                           std::tuple(Panel::xfce, 2, Edge::top),
                                           std::tuple(Panel::lxqt, 1, Edge::top),
                                           std::tuple(Panel::lxqt, 2, Edge::top),
                                           std::tuple(Panel::lxqt, 1, Edge::bottom),
                                           std::tuple(Panel::lxqt, 2, Edge::bottom),
                                           std::tuple(Panel::lxqt, 1, Edge::left)),
                         described);

} // namespace
} // namespace velmor::testing
