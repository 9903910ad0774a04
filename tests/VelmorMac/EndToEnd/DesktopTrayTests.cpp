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

/// A desktop on the application's display: a session bus, a window manager that composites
/// nothing, and a panel along the top of the screen with its status notifier tray, each with a
/// home of its own. The panel can start after the application, and go.
struct Desktop {
    Desktop(const QString& display, const TemporaryFolder& root, Panel panel) : panel_(panel) {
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
position=Top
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

struct OnADesktop : Application, ::testing::WithParamInterface<std::tuple<Panel, int>> {
    // Wide enough that a popover at twice the scale, centred on lxqt's icon, keeps off the edges;
    // xfce's, at the right edge, holds it against that edge.
    OnADesktop() : Application("2048x768x24") {}

    void SetUp() override {
        Application::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        desktop.emplace(displayName, root, std::get<Panel>(GetParam()));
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
    /// above the work area, where no window comes.
    std::optional<QPoint> icon() {
        const QImage screen = screenshot("0");
        QPoint sum;
        int count = 0;
        for (int y = 0; y < std::min(screen.height(), workArea().top()); ++y)
            for (int x = 0; x < screen.width(); ++x) {
                const QColor colour = screen.pixelColor(x, y);
                if (colour.red() > 180 && colour.green() > 90 && colour.green() < 170 &&
                    colour.blue() < 100) {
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

    QString windowStates(const QString& of) {
        return desktop->property({"-id", of, "_NET_WM_STATE"});
    }

    std::optional<Desktop> desktop;
};

std::string described(const ::testing::TestParamInfo<std::tuple<Panel, int>>& info) {
    return nameOf(std::get<Panel>(info.param)) + "AtScale" +
           std::to_string(std::get<int>(info.param));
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

TEST_P(OnADesktop, TakesItsShadowWhenACompositingManagerComesWhileOpenAndDropsItWhenItGoes) {
    const int scale = std::get<int>(GetParam());
    std::optional<QPoint> click;
    ASSERT_NO_FATAL_FAILURE(launchInTheTray(click));
    ASSERT_TRUE(openFromTheIcon(*click)) << log();
    const QRect bare = geometry(window);

    // The margin that holds the shadow comes at either side, and the panel stays beside the icon.
    desktop->startCompositor();
    QRect area;
    ASSERT_TRUE(waitUntil(
        [&] {
            area = geometry(window);
            return area.width() > bare.width();
        },
        20s))
        << log();
    EXPECT_EQ(area.width(), bare.width() + 2 * 24 * scale);
    EXPECT_TRUE(waitUntil([&] { return logged("compositing_changed active=true") == 1; }, 5s))
        << log();
    // Still beside the icon, off it, and within the work area, margins and all.
    const QRect room = workArea();
    EXPECT_GE(area.top(), room.top());
    EXPECT_LE(area.right(), room.right());
    EXPECT_FALSE(area.contains(*click));

    // Without it, the window is the panel alone again, and still open.
    desktop->stopCompositor();
    EXPECT_TRUE(waitUntil([&] { return geometry(window).width() == bare.width(); }, 20s)) << log();
    EXPECT_TRUE(findWindow());
    EXPECT_TRUE(waitUntil([&] { return logged("compositing_changed active=false") == 1; }, 5s))
        << log();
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
                                            ::testing::Values(1, 2)),
                         described);

} // namespace
} // namespace velmor::testing
