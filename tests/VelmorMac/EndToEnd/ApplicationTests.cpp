#include "VelmorPlatform/Files.h"
#include "VelmorPlatform/Linux/Folders.h"
#include "VelmorPlatform/Linux/LaunchAgent/LaunchAgent.h"
#include "peer/StandIn.h"
#include "support/TemporaryFolder.h"
#include "support/WaitUntil.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QStandardPaths>
#include <gmock/gmock.h>

#include <csignal>
#include <filesystem>

namespace velmor::testing {
namespace {

constexpr std::string_view agentPlist = "example.velmor.mac.duvidud.plist";

/// The application as it is built, installed under a root of its own with the stand-in as its
/// service, on a display of its own. Real key and focus events come from xdotool.
struct Application : ::testing::Test {
    Application() {
        if (QStandardPaths::findExecutable("Xvfb").isEmpty() ||
            QStandardPaths::findExecutable("xdotool").isEmpty())
            return;
        std::filesystem::create_directories(Files::parent(bundle));
        std::filesystem::copy(VELMOR_BUNDLE, bundle, std::filesystem::copy_options::recursive);
        std::filesystem::copy_file(StandIn::executable(), bundle + "/Contents/MacOS/duvidud");
        display.start("Xvfb",
                      {"-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
        display.waitForReadyRead(10'000);
        displayName = ":" + display.readAllStandardOutput().trimmed();
    }

    ~Application() override {
        if (velmor.state() != QProcess::NotRunning) {
            velmor.kill();
            velmor.waitForFinished();
        }
        display.terminate();
        display.waitForFinished();
    }

    void SetUp() override {
        if (displayName.size() < 2)
            GTEST_SKIP() << "needs Xvfb and xdotool";
    }

    /// With no session bus there is no tray.
    void launch(const QString& sessionBus = {}) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DISPLAY", displayName);
        environment.insert("VELMOR_ROOT", QString::fromStdString(root.path()));
        environment.insert("DBUS_SESSION_BUS_ADDRESS", sessionBus);
        environment.insert("VELMOR_LOG", "debug");
        // Under the sanitizers: the session bus library keeps a buffer until the process ends.
        environment.insert("LSAN_OPTIONS", "suppressions=" LEAK_SUPPRESSIONS);
        velmor.setProcessEnvironment(environment);
        velmor.setProcessChannelMode(QProcess::SeparateChannels);
        velmor.start(QString::fromStdString(bundle + "/Contents/MacOS/Velmor"), {});
        ASSERT_TRUE(velmor.waitForStarted());
    }

    /// The window, once it shows.
    bool findWindow() {
        window = xdotool({"search", "--onlyvisible", "--name", "^Velmor$"}).split('\n').first();
        return !window.isEmpty();
    }

    QString xdotool(const QStringList& arguments) {
        QProcess tool;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DISPLAY", displayName);
        tool.setProcessEnvironment(environment);
        tool.start("xdotool", arguments);
        tool.waitForFinished();
        return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
    }

    /// Everything that the application has logged so far.
    const std::string& log() {
        log_ += velmor.readAllStandardError().toStdString();
        return log_;
    }
    std::size_t logged(std::string_view text) {
        std::size_t count = 0;
        for (auto at = log().find(text); at != std::string::npos; at = log_.find(text, at + 1))
            ++count;
        return count;
    }

    TemporaryFolder root;
    std::string bundle = root.path("Applications/Velmor.app");
    QProcess display;
    QString displayName;
    QProcess velmor;
    QString window;
    std::string log_;
};

struct Quitting : Application, ::testing::WithParamInterface<int> {
    // Also ends the service of a test that failed before its application could.
    ~Quitting() override { agent.unregister(); }

    LaunchAgent agent{Bundle(bundle), agentPlist};
};

TEST_P(Quitting, ShowsAWindowWithoutATrayAndQuitsOnASignalStoppingTheService) {
    // The service was allowed at an earlier launch.
    ASSERT_TRUE(agent.register_());
    StandIn service(Folders::home(), StandIn::StartedElsewhere{});
    const int servicePid = service.call("host").at("pid");

    launch();
    ASSERT_TRUE(waitUntil([&] { return findWindow(); }, 20s));
    ASSERT_TRUE(waitUntil([&] { return logged("daemon_reachable=true") > 0; }, 20s)) << log();
    EXPECT_EQ(logged("menu_opened"), 1u) << log();

    // Hidden and shown again, the window is active once more: that is an opening.
    xdotool({"windowunmap", "--sync", window});
    ASSERT_TRUE(waitUntil([&] { return logged("menu_close_signal source=deactivated") == 1; }))
        << log();
    xdotool({"windowmap", "--sync", window});
    ASSERT_TRUE(waitUntil([&] {
        xdotool({"windowfocus", window});
        return xdotool({"getwindowfocus"}) == window;
    }));
    ASSERT_TRUE(waitUntil([&] { return logged("menu_opened") == 2; }, 20s)) << log();

    ::kill(pid_t(velmor.processId()), GetParam());
    ASSERT_TRUE(velmor.waitForFinished(10'000));
    EXPECT_EQ(velmor.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(velmor.exitCode(), 0);
    EXPECT_EQ(logged(".qml:"), 0u) << log();
    EXPECT_TRUE(waitUntil([&] { return ::kill(servicePid, 0) != 0; }, 10s));
}

INSTANTIATE_TEST_SUITE_P(TerminationAndInterruption, Quitting, ::testing::Values(SIGTERM, SIGINT));

/// A session bus with a stand-in for the desktop's tray on it.
struct Tray {
    Tray() {
        bus.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
        bus.waitForReadyRead(10'000);
        address = QString::fromUtf8(bus.readLine()).trimmed();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DBUS_SESSION_BUS_ADDRESS", address);
        host.setProcessEnvironment(environment);
        host.start(TRAY_HOST, {});
        host.waitForReadyRead(10'000);
        host.readLine();
    }
    ~Tray() {
        for (QProcess* process : {&host, &bus}) {
            process->terminate();
            process->waitForFinished();
        }
    }

    /// The bus name of the first item that has registered.
    QString item() {
        items += QString::fromUtf8(host.readAllStandardOutput());
        return items.split('\n').first().trimmed();
    }

    /// Clicks the item's icon, and gives the error that the call met, if any.
    QString activate() {
        QDBusConnection connection = QDBusConnection::connectToBus(address, "test");
        const QDBusMessage reply =
            connection.call(QDBusMessage::createMethodCall(item(), "/StatusNotifierItem",
                                                           "org.kde.StatusNotifierItem", "Activate")
                            << 0 << 0);
        return reply.errorMessage();
    }

    QProcess bus;
    QProcess host;
    QString address;
    QString items;
};

TEST_F(Application, OpensThePopoverFromTheTrayAndClosesItWhenItLosesFocus) {
    Tray tray;
    launch(tray.address);
    ASSERT_TRUE(waitUntil([&] { return !tray.item().isEmpty(); }, 20s)) << log();
    ASSERT_TRUE(waitUntil([&] { return logged("launch_refresh_started") > 0; }, 20s)) << log();
    EXPECT_FALSE(findWindow());
    EXPECT_EQ(logged("menu_open_signal"), 0u);

    for (const std::size_t opening : {1u, 2u}) {
        EXPECT_EQ(tray.activate(), "");
        ASSERT_TRUE(waitUntil([&] { return findWindow(); }, 20s)) << log();
        ASSERT_TRUE(waitUntil([&] { return logged("menu_opened") == opening; }, 20s)) << log();
        // The focus moves to the desktop itself.
        xdotool({"windowfocus", xdotool({"search", "--maxdepth", "0", "--name", ""})});
        ASSERT_TRUE(
            waitUntil([&] { return logged("menu_close_signal source=hidden") == opening; }, 20s))
            << log();
        EXPECT_FALSE(findWindow());
    }
}

} // namespace
} // namespace velmor::testing
