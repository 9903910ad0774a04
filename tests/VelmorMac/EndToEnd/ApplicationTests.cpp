#include "../Views/QRCodeReader.h"
#include "VelmorCoreFFI/DeviceChannel.h"
#include "VelmorCoreFFI/Functions.h"
#include "VelmorPlatform/Files.h"
#include "VelmorPlatform/Linux/Folders.h"
#include "VelmorPlatform/Linux/LaunchAgent/LaunchAgent.h"
#include "VelmorPlatform/Text.h"
#include "VelmorPlatform/Time.h"
#include "VelmorPlatform/Variant.h"
#include "peer/StandIn.h"
#include "support/SecretSearch.h"
#include "support/TemporaryFolder.h"
#include "support/WaitUntil.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QImage>
#include <QProcess>
#include <QRect>
#include <QStandardPaths>
#include <gmock/gmock.h>

#include <csignal>
#include <filesystem>

namespace velmor::testing {
namespace {

using ::testing::IsEmpty;
using ::testing::IsSupersetOf;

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
        // Without -noreset the server resets when its last client leaves: an xdotool that looks
        // for the window before the application has connected would have the application's
        // connection refused.
        display.start("Xvfb", {"-displayfd", "1", "-noreset", "-screen", "0", "1024x768x24",
                               "-nolisten", "tcp"});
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
        // Where the session bus has an accessibility bus, the application joins it.
        environment.insert("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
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

    /// Moves the pointer to the middle of the area and clicks there.
    void click(const QRect& area) {
        xdotool({"mousemove", "--sync", QString::number(area.center().x()),
                 QString::number(area.center().y()), "click", "1"});
    }

    /// What the window shows now.
    QImage screenshot() {
        const QString file = QString::fromStdString(root.path("window.png"));
        QProcess tool;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DISPLAY", displayName);
        tool.setProcessEnvironment(environment);
        tool.start(SCREENSHOT, {file, window});
        tool.waitForFinished();
        return QImage(file);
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
    /// Whether the lines hold the texts in this order, from the place in the log on.
    bool loggedInOrder(std::initializer_list<std::string_view> texts, std::size_t from) {
        for (const std::string_view text : texts) {
            from = log().find(text, from);
            if (from == std::string::npos)
                return false;
        }
        return true;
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

/// The service was allowed at an earlier launch.
struct Allowed : Application {
    // Also ends the service of a test that failed before its application could.
    ~Allowed() override { agent.unregister(); }

    LaunchAgent agent{Bundle(bundle), agentPlist};
};

struct Quitting : Allowed, ::testing::WithParamInterface<int> {};

TEST_P(Quitting, ShowsAWindowWithoutATrayAndQuitsOnASignalStoppingTheService) {
    ASSERT_TRUE(agent.register_());
    StandIn service(Folders::home(), StandIn::StartedElsewhere{});
    const int servicePid = service.call("host").at("pid");

    launch();
    ASSERT_TRUE(waitUntil([&] { return findWindow(); }, 20s)) << log();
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
        // The application hides the window before the display server has unmapped it.
        EXPECT_TRUE(waitUntil([&] { return !findWindow(); }));
    }
}

/// How a control's name is matched.
enum class Match { whole, prefix };

/// A session bus with an accessibility bus beside it: the application's controls as a screen reader
/// sees them, with their places on the screen.
struct Accessibility {
    explicit Accessibility(const TemporaryFolder& home) {
        bus.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
        bus.waitForReadyRead(10'000);
        address = QString::fromUtf8(bus.readLine()).trimmed();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DBUS_SESSION_BUS_ADDRESS", address);
        environment.insert("HOME", QString::fromStdString(home.path()));
        environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(home.path()));
        launcher.setProcessEnvironment(environment);
        launcher.start("/usr/libexec/at-spi-bus-launcher", {"--launch-immediately"});
        launcher.waitForStarted();
    }
    ~Accessibility() {
        // A connection's name outlives its bus: the next test's would reach this one's.
        QDBusConnection::disconnectFromBus("accessibility-session");
        QDBusConnection::disconnectFromBus("accessibility-tree");
        for (QProcess* process : {&launcher, &bus}) {
            process->terminate();
            process->waitForFinished();
        }
    }

    struct Element {
        QString name;
        QString role;
        QRect area;
    };

    /// Every element that shows now.
    std::vector<Element> showing() {
        std::vector<Element> elements;
        if (!connect())
            return elements;
        for (const auto& [service, path] :
             children("org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root"))
            collect(service, path, elements);
        return elements;
    }

    /// Every showing element, a line each, for a failure's message.
    std::string described() {
        std::string lines;
        for (const Element& element : showing())
            lines += element.role.toStdString() + " \"" + element.name.toStdString() + "\"\n";
        return lines;
    }

    /// The first showing element whose name holds the text.
    std::optional<Element> find(const QString& text) {
        for (Element& element : showing())
            if (element.name.contains(text))
                return element;
        return std::nullopt;
    }

    /// The showing control of that name, or whose name begins so.
    std::optional<Element> control(const QString& name, Match match = Match::whole) {
        for (Element& element : showing()) {
            const bool named =
                match == Match::whole ? element.name == name : element.name.startsWith(name);
            if (named && element.role == "push button")
                return element;
        }
        return std::nullopt;
    }

private:
    bool connect() {
        if (tree)
            return tree->isConnected();
        QDBusConnection session = QDBusConnection::connectToBus(address, "accessibility-session");
        const QDBusMessage reply = session.call(QDBusMessage::createMethodCall(
            "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress"));
        if (reply.type() != QDBusMessage::ReplyMessage)
            return false;
        tree = QDBusConnection::connectToBus(reply.arguments().value(0).toString(),
                                             "accessibility-tree");
        return tree->isConnected();
    }

    QDBusMessage call(const QString& service, const QString& path, const QString& interface,
                      const QString& method, const QVariantList& arguments = {}) {
        QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
        message.setArguments(arguments);
        return tree->call(message);
    }

    std::vector<std::pair<QString, QString>> children(const QString& service, const QString& path) {
        std::vector<std::pair<QString, QString>> found;
        const QDBusMessage reply = call(service, path, "org.a11y.atspi.Accessible", "GetChildren");
        if (reply.type() != QDBusMessage::ReplyMessage)
            return found;
        const QDBusArgument list = reply.arguments().value(0).value<QDBusArgument>();
        list.beginArray();
        while (!list.atEnd()) {
            QString child;
            QDBusObjectPath childPath;
            list.beginStructure();
            list >> child >> childPath;
            list.endStructure();
            found.emplace_back(child, childPath.path());
        }
        list.endArray();
        return found;
    }

    void collect(const QString& service, const QString& path, std::vector<Element>& elements) {
        constexpr unsigned showingState = 1u << 25;
        const QDBusMessage state = call(service, path, "org.a11y.atspi.Accessible", "GetState");
        QList<unsigned> states;
        if (state.type() == QDBusMessage::ReplyMessage)
            state.arguments().value(0).value<QDBusArgument>() >> states;
        if (states.isEmpty() || (states[0] & showingState) == 0)
            return;
        const QDBusMessage name = call(service, path, "org.freedesktop.DBus.Properties", "Get",
                                       {"org.a11y.atspi.Accessible", "Name"});
        const QDBusMessage role = call(service, path, "org.a11y.atspi.Accessible", "GetRoleName");
        const QDBusMessage extents =
            call(service, path, "org.a11y.atspi.Component", "GetExtents", {0u});
        Element element{name.arguments().value(0).value<QDBusVariant>().variant().toString(),
                        role.arguments().value(0).toString(),
                        {}};
        if (extents.type() == QDBusMessage::ReplyMessage) {
            int x = 0, y = 0, width = 0, height = 0;
            const QDBusArgument area = extents.arguments().value(0).value<QDBusArgument>();
            area.beginStructure();
            area >> x >> y >> width >> height;
            area.endStructure();
            element.area = QRect(x, y, width, height);
        }
        elements.push_back(element);
        for (const auto& [child, childPath] : children(service, path))
            collect(child, childPath, elements);
    }

public:
    QProcess bus;
    QProcess launcher;
    QString address;

private:
    std::optional<QDBusConnection> tree;
};

/// The application with its menu on the screen, steered as a user would and read as a screen
/// reader would.
struct OnTheMenu : Allowed {
    void SetUp() override {
        Allowed::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(agent.register_());
        service.emplace(Folders::home(), StandIn::StartedElsewhere{});
        launch(accessibility.address);
        // A start on a busy machine may be slow, which the figures judge and these tests don't.
        ASSERT_TRUE(waitUntil([&] { return findWindow(); }))
            << log() << "display " << displayName.toStdString() << " state " << display.state()
            << ":\n"
            << display.readAllStandardError().toStdString();
        ASSERT_TRUE(waitUntil([&] { return logged("daemon_reachable=true") > 0; })) << log();
    }

    /// Hides the window and shows it again, which opens the menu once more.
    void reopen() {
        const std::size_t openings = logged("menu_opened");
        const std::size_t closings = logged("menu_close_signal");
        xdotool({"windowunmap", "--sync", window});
        ASSERT_TRUE(waitUntil([&] { return logged("menu_close_signal") > closings; })) << log();
        xdotool({"windowmap", "--sync", window});
        ASSERT_TRUE(waitUntil(
            [&] {
                xdotool({"windowfocus", window});
                return logged("menu_opened") > openings;
            },
            20s))
            << log();
    }

    /// Clicks the showing control that this names, once it shows.
    void press(const QString& name, Match match = Match::whole) {
        std::optional<Accessibility::Element> control;
        ASSERT_TRUE(waitUntil(
            [&] {
                control = accessibility.control(name, match);
                return control && !control->area.isEmpty();
            },
            20s))
            << name.toStdString() << " among\n"
            << accessibility.described() << log();
        click(control->area);
    }

    /// Whether an element of exactly this name shows.
    bool shows(const QString& name) {
        return std::ranges::any_of(accessibility.showing(),
                                   [&](const auto& element) { return element.name == name; });
    }

    /// How many requests of the kind the service has received on its control socket.
    std::size_t requestsOfKind(const std::string& kind) {
        return std::size_t(
            std::ranges::count_if(service->call("local_requests"),
                                  [&](const auto& request) { return request.contains(kind); }));
    }

    Accessibility accessibility{root};
    std::optional<StandIn> service;
};

/// A phone that pairs from what the menu shows.
struct Pairing : OnTheMenu {
    /// Carries the phone's bytes to the host and back until neither has more to say.
    void exchange() {
        for (Bytes reply = service->exchange(pipe);;) {
            if (!reply.empty())
                phone->receiveBytes(reply);
            const auto frame = phone->nextOutbound();
            if (!frame)
                return;
            reply = service->exchange(pipe, *frame);
        }
    }

    /// Opens the pairing screen, pairs a phone from the code that a camera reads off it, checks
    /// that the screen shows the phone's words, and confirms.
    void pairPhone(const std::string& label) {
        press("Pair an iPhone");
        std::vector<std::string> read;
        ASSERT_TRUE(waitUntil(
            [&] {
                read = readQRCodes(screenshot());
                return !read.empty();
            },
            20s))
            << log();
        ASSERT_EQ(read.size(), 1u);
        const auto offer = service->call("offer");
        EXPECT_EQ(read[0], offer["qr_payload"].get<std::string>());
        std::string code = offer["manual_code"];
        secrets.push_back(read[0]);
        secrets.push_back(code);
        std::erase(code, '-');
        secrets.push_back(code);

        const std::string identityFile = root.path(label + "-identity");
        const auto identity = DeviceIdentity::loadOrGenerate(identityFile);
        std::ranges::copy(spellings(toBytes(Files::read(identityFile).value())),
                          std::back_inserter(secrets));
        const auto now = std::chrono::system_clock::now();
        phone = DeviceChannel::pairWithQrPayload(
            identity, read[0], generateDeviceId(),
            unixSeconds(std::chrono::time_point_cast<Seconds>(now)), label);
        pipe = service->call("open_pipe");
        exchange();
        const auto sas = phone->nextEvent();
        ASSERT_TRUE(sas && holds<DeviceChannelEvent::PairingSas>(*sas));
        const auto& words = std::get<DeviceChannelEvent::PairingSas>(*sas).words;
        ASSERT_EQ(words.size(), 4u);
        // The screen's words, as a screen reader reads them.
        const QString shown = QString::fromStdString(Text::joined(words, "  "));
        ASSERT_TRUE(waitUntil(
            [&] {
                const auto text = accessibility.find(shown);
                return text && text->name == shown;
            },
            20s))
            << shown.toStdString() << "\n"
            << log();
        const auto device =
            accessibility.find(QString::fromStdString(label + " fingerprint SHA256 "));
        ASSERT_TRUE(device);
        const std::string fingerprint = device->name.split(' ').last().toStdString();

        press("Confirm");
        phone->confirmPairing(true);
        // The host's user has confirmed once the host tells the phone so.
        std::optional<DeviceChannelEvent> event;
        ASSERT_TRUE(waitUntil(
            [&] {
                exchange();
                event = phone->nextEvent();
                return event.has_value();
            },
            20s))
            << log();
        EXPECT_EQ(event, DeviceChannelEvent(DeviceChannelEvent::Established{}));
        // The host keeps the phone that the screen named, and the menu lists it.
        EXPECT_TRUE(std::ranges::any_of(service->call("host")["devices"], [&](const auto& kept) {
            return kept["fingerprint"] == fingerprint && kept["label"] == label;
        })) << service->call("host")["devices"].dump();
        // The menu reads its list of phones when it opens.
        ASSERT_TRUE(
            waitUntil([&] { return accessibility.control("Pair an iPhone").has_value(); }, 20s));
        reopen();
        EXPECT_TRUE(waitUntil(
            [&] { return accessibility.find(QString::fromStdString(label)).has_value(); }, 20s))
            << log();
    }

    /// The invites' texts and codes, and the phones' private keys.
    std::vector<std::string> secrets;

    /// Whether the phone that paired last gets back in with the credential that it keeps, over a
    /// connection of its own. The host's account of that connection explains a refusal.
    ::testing::AssertionResult phoneReconnects(const std::string& label) {
        const auto credential = phone->credential();
        if (!credential)
            return ::testing::AssertionFailure() << "the phone keeps no credential";
        const auto identity = DeviceIdentity::loadOrGenerate(root.path(label + "-identity"));
        DeviceChannel channel = DeviceChannel::reconnect(
            identity, credential->hostIdentityPublicKey, credential->deviceId, label);
        const int connection = service->call("open_pipe");
        for (Bytes reply = service->exchange(connection);;) {
            if (!reply.empty())
                channel.receiveBytes(reply);
            while (const auto event = channel.nextEvent())
                if (holds<DeviceChannelEvent::Established>(*event))
                    return ::testing::AssertionSuccess();
            const auto frame = channel.nextOutbound();
            if (!frame)
                break;
            reply = service->exchange(connection, *frame);
        }
        return ::testing::AssertionFailure()
               << service->call("connection", {{"connection", connection}}).dump();
    }

    std::optional<DeviceChannel> phone;
    int pipe = 0;
};

TEST_F(Pairing, PairsTwoPhonesFromTheCodeOnTheScreen) {
    // The stand-in's home already holds a phone of its own, "Ada's iPhone".
    pairPhone("Grace's iPhone");
    pairPhone("Edsger's iPhone");
    EXPECT_TRUE(accessibility.find("Grace's iPhone").has_value());
    EXPECT_TRUE(accessibility.find("3 paired").has_value());
    EXPECT_EQ(logged(".qml:"), 0u) << log();
    std::ranges::copy(spellings(service->identityKey()), std::back_inserter(secrets));
    EXPECT_THAT(secretsIn(log(), secrets), ::testing::IsEmpty()) << log();
}

TEST_F(Pairing, RevokesAPhoneThatThenCannotReconnect) {
    pairPhone("Grace's iPhone");
    ASSERT_TRUE(phoneReconnects("Grace's iPhone"));

    // The menu opens while the service is slow to tell its status, which it does as it stood
    // before the revoke: the menu must read it once more afterwards.
    service->call("misbehave", {{"mode", "stall"}, {"request", "status"}, {"times", 1}});
    const std::size_t statusReads = requestsOfKind("status");
    reopen();
    ASSERT_TRUE(waitUntil([&] { return requestsOfKind("status") > statusReads; })) << log();

    press("Revoke Grace's iPhone · SHA256:", Match::prefix);
    ASSERT_TRUE(waitUntil([&] { return accessibility.find("Revoke this device?").has_value(); }))
        << log();
    press("Revoke");
    ASSERT_TRUE(waitUntil([&] { return logged("route_changed from=revoke to=menu") == 1; }))
        << log();
    EXPECT_FALSE(std::ranges::any_of(service->call("host")["devices"], [](const auto& kept) {
        return kept["label"] == "Grace's iPhone";
    })) << service->call("host")["devices"].dump();
    service->call("release");

    ASSERT_TRUE(waitUntil([&] { return accessibility.find("1 paired").has_value(); })) << log();
    EXPECT_FALSE(accessibility.find("Grace's iPhone").has_value());
    EXPECT_TRUE(accessibility.find("Ada's iPhone").has_value());
    EXPECT_FALSE(phoneReconnects("Grace's iPhone"));
    EXPECT_EQ(logged(".qml:"), 0u) << log();
}

TEST_F(OnTheMenu, InstallsAnEnginesHooksFromSettings) {
    // Of the stand-in's three profiles, Claude's first is installed.
    ASSERT_TRUE(waitUntil([&] { return shows("Hooks 1 of 3 installed needs attention"); }))
        << log();
    press("Settings");
    ASSERT_TRUE(waitUntil([&] { return shows("Codex not installed"); })) << log();
    EXPECT_TRUE(accessibility.control("Install all").has_value());

    press("Install hooks for Codex");
    ASSERT_TRUE(waitUntil([&] { return shows("Codex installed v3"); })) << log();
    const auto profiles = service->call("catalog")["hooks"]["profiles"];
    EXPECT_TRUE(std::ranges::any_of(profiles, [](const auto& profile) {
        return profile["engine"] == "HOOK_ENGINE_CODEX" &&
               profile["state"] == "HOOK_INSTALL_STATE_INSTALLED";
    })) << profiles.dump();
    EXPECT_EQ(requestsOfKind("install_hooks"), 1u);
    // One row is left to update, which its own pill does.
    EXPECT_FALSE(accessibility.control("Install all").has_value());
    EXPECT_TRUE(accessibility.control("Update hooks for Claude (.claude-work)").has_value());

    press("Back, Settings");
    EXPECT_TRUE(waitUntil([&] { return shows("Hooks 2 of 3 installed needs attention"); }))
        << log();
    EXPECT_EQ(logged(".qml:"), 0u) << log();
}

TEST_F(OnTheMenu, ShowsTheServiceStartingAgainAfterItWasKilled) {
    const int killed = service->call("host")["pid"];
    ASSERT_EQ(::kill(killed, SIGKILL), 0);
    ASSERT_TRUE(waitUntil([&] { return !service->isServing(); }));

    // The menu learns of it when it opens, once the read of the dead socket has timed out, and has
    // the launch agent start the service again. Lines logged before the kill may still come in.
    const std::size_t killedAt = log().size();
    reopen();
    ASSERT_TRUE(waitUntil([&] { return accessibility.find("starting velmord…").has_value(); }))
        << accessibility.described() << log();
    ASSERT_TRUE(waitUntil([&] { return shows("Pair an iPhone"); }))
        << accessibility.described() << log();
    EXPECT_TRUE(waitUntil([&] {
        return loggedInOrder({"status_read_failed", "route_changed from=menu to=setup",
                              "route_changed from=setup to=menu"},
                             killedAt);
    })) << log();
    EXPECT_NE(service->call("host")["pid"], killed);
    EXPECT_TRUE(accessibility.find("duvidud running").has_value());
    EXPECT_EQ(logged(".qml:"), 0u) << log();
}

/// The relative paths of everything below the folder but folders, sorted.
std::vector<std::string> filesBelow(const std::string& folder) {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (!entry.is_directory())
            files.push_back(entry.path().lexically_relative(folder).string());
    std::ranges::sort(files);
    return files;
}

TEST_F(OnTheMenu, RemovesEverythingItInstalledAndQuits) {
    // The first launch has linked the command line and registered the login item.
    ASSERT_TRUE(waitUntil([&] { return logged("launch_refresh_started") > 0; })) << log();
    const std::string home = Folders::home();
    EXPECT_THAT(filesBelow(home),
                IsSupersetOf({".config/autostart/example.velmor.mac.desktop", ".local/bin/duvidud",
                              ".local/state/velmor/stand-in.json"}));

    // Each removal of a profile's hooks is answered once the test has looked.
    service->call("misbehave", {{"mode", "stall"}, {"request", "uninstall_hooks"}});
    press("Remove Velmor from this Mac");
    ASSERT_TRUE(waitUntil([&] {
        return accessibility.find("and unpairs all 1 paired device.").has_value();
    })) << accessibility.described();
    press("Remove Velmor");
    ASSERT_TRUE(waitUntil([&] { return requestsOfKind("uninstall_hooks") == 1; })) << log();
    service->call("release");
    ASSERT_TRUE(waitUntil([&] { return requestsOfKind("uninstall_hooks") == 2; })) << log();
    const auto profiles = service->call("catalog")["hooks"]["profiles"];
    EXPECT_TRUE(std::ranges::all_of(profiles, [](const auto& profile) {
        return profile["state"] == "HOOK_INSTALL_STATE_NONE";
    })) << profiles.dump();
    const int servicePid = service->call("host")["pid"];
    service->call("release");

    ASSERT_TRUE(waitUntil([&] { return velmor.state() == QProcess::NotRunning; })) << log();
    EXPECT_EQ(velmor.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(velmor.exitCode(), 0);
    EXPECT_TRUE(waitUntil([&] { return ::kill(servicePid, 0) != 0; }, 10s));
    EXPECT_EQ(agent.status(), LoginItemStatus::notRegistered);
    // Nothing is left in the home: neither link nor login item, launch agent, the service's state
    // or the application's settings.
    EXPECT_THAT(filesBelow(home), IsEmpty());
    EXPECT_EQ(logged(".qml:"), 0u) << log();
}

} // namespace
} // namespace velmor::testing
