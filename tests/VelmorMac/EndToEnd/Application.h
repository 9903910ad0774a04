#pragma once

#include "../Views/QRCodeReader.h"
#include "VelmorPlatform/Files.h"
#include "VelmorPlatform/Linux/Folders.h"
#include "VelmorPlatform/Linux/LaunchAgent/LaunchAgent.h"
#include "VelmorPlatform/Time.h"
#include "peer/StandIn.h"
#include "support/SessionBus.h"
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

#include <cstdlib>
#include <filesystem>

namespace velmor::testing {

constexpr std::string_view agentPlist = "example.velmor.mac.duvidud.plist";

/// The application as it is built, installed under a root of its own with the stand-in as its
/// service, on a display of its own. Real key and focus events come from xdotool.
struct Application : ::testing::Test {
    explicit Application(const QString& screen = "1024x768x24") {
        if (QStandardPaths::findExecutable("Xvfb").isEmpty() ||
            QStandardPaths::findExecutable("xdotool").isEmpty())
            return;
        std::filesystem::create_directories(Files::parent(bundle));
        std::filesystem::copy(VELMOR_BUNDLE, bundle, std::filesystem::copy_options::recursive);
        std::filesystem::copy_file(StandIn::executable(), bundle + "/Contents/MacOS/duvidud");
        // Without -noreset the server resets when its last client leaves: an xdotool that looks
        // for the window before the application has connected would have the application's
        // connection refused.
        display.start("Xvfb",
                      {"-displayfd", "1", "-noreset", "-screen", "0", screen, "-nolisten", "tcp"});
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

    /// Skips a story that has no display, except under CI, where it fails.
    void SetUp() override {
        if (displayName.size() >= 2)
            return;
        constexpr std::string_view why = "needs Xvfb and xdotool, found and started";
        if (std::getenv("CI"))
            FAIL() << why;
        GTEST_SKIP() << why;
    }

    /// With no session bus there is no tray.
    void launch(const QString& sessionBus = {}, const QProcessEnvironment& more = {}) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(more);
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

    /// What the window shows now, or another: "0" is the whole screen.
    QImage screenshot(const QString& of = {}) {
        const QString file = QString::fromStdString(root.path("window.png"));
        QProcess tool;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DISPLAY", displayName);
        tool.setProcessEnvironment(environment);
        tool.start(SCREENSHOT, {file, of.isEmpty() ? window : of});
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

/// How a control's name is matched.
enum class Match { whole, prefix };

/// A session bus with an accessibility bus beside it: the application's controls as a screen reader
/// sees them, with their places on the screen.
struct Accessibility {
    /// On a session bus of its own, or beside a desktop's.
    explicit Accessibility(const TemporaryFolder& home, const QString& sessionBus = {}) {
        if (sessionBus.isEmpty()) {
            bus.emplace();
            address = bus->address;
        } else {
            address = sessionBus;
        }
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
        launcher.terminate();
        launcher.waitForFinished();
    }

    struct Element {
        QString name;
        QString role;
        QRect area;
        QString description;
        bool checked = false;
        bool focused = false;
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

    /// The showing element that holds the keyboard focus.
    std::optional<Element> focused() {
        for (Element& element : showing())
            if (element.focused)
                return element;
        return std::nullopt;
    }

    /// The showing control of that name, or whose name begins so, in that role.
    std::optional<Element> control(const QString& name, Match match = Match::whole,
                                   const QString& role = "push button") {
        for (Element& element : showing()) {
            const bool named =
                match == Match::whole ? element.name == name : element.name.startsWith(name);
            if (named && element.role == role)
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
        constexpr unsigned checkedState = 1u << 4;
        constexpr unsigned focusedState = 1u << 12;
        constexpr unsigned showingState = 1u << 25;
        const QDBusMessage state = call(service, path, "org.a11y.atspi.Accessible", "GetState");
        QList<unsigned> states;
        if (state.type() == QDBusMessage::ReplyMessage)
            state.arguments().value(0).value<QDBusArgument>() >> states;
        if (states.isEmpty() || (states[0] & showingState) == 0)
            return;
        const QDBusMessage name = call(service, path, "org.freedesktop.DBus.Properties", "Get",
                                       {"org.a11y.atspi.Accessible", "Name"});
        const QDBusMessage description = call(service, path, "org.freedesktop.DBus.Properties",
                                              "Get", {"org.a11y.atspi.Accessible", "Description"});
        const QDBusMessage role = call(service, path, "org.a11y.atspi.Accessible", "GetRoleName");
        const QDBusMessage extents =
            call(service, path, "org.a11y.atspi.Component", "GetExtents", {0u});
        Element element{name.arguments().value(0).value<QDBusVariant>().variant().toString(),
                        role.arguments().value(0).toString(),
                        {},
                        description.arguments().value(0).value<QDBusVariant>().variant().toString(),
                        (states[0] & checkedState) != 0,
                        (states[0] & focusedState) != 0};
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
    std::optional<SessionBus> bus;
    QProcess launcher;
    QString address;

private:
    std::optional<QDBusConnection> tree;
};

/// The application on the screen, steered as a user would and read as a screen reader would.
struct OnTheScreen : Allowed {
    /// Launches it where a screen reader sees it, and waits for its window.
    void launchOnScreen() {
        launch(accessibility.address);
        // A start on a busy machine may be slow, which the figures judge and these tests don't.
        ASSERT_TRUE(waitUntil([&] { return findWindow(); }))
            << log() << "display " << displayName.toStdString() << " state " << display.state()
            << ":\n"
            << display.readAllStandardError().toStdString();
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

    /// Flips the switch of the login with this label on the settings screen, once it shows, and
    /// waits until it reads `shown`. The stored settings outlive the test's application, so a test
    /// that hides a login shows it again.
    void flipHarness(const QString& label, bool shown) {
        const QString name = "Shown in menu bar for " + label;
        std::optional<Accessibility::Element> harness;
        ASSERT_TRUE(waitUntil([&] {
            harness = accessibility.control(name, Match::whole, "check box");
            return harness && !harness->area.isEmpty();
        })) << accessibility.described()
            << log();
        ASSERT_NE(harness->checked, shown);
        click(harness->area);
        ASSERT_TRUE(waitUntil([&] {
            harness = accessibility.control(name, Match::whole, "check box");
            return harness && harness->checked == shown;
        })) << accessibility.described()
            << log();
    }

    /// Shows the login of this label in the menu bar, or hides it, from the settings screen, and
    /// goes back to the menu.
    void showInMenuBarFromSettings(const QString& label, bool shown) {
        press("Settings");
        ASSERT_NO_FATAL_FAILURE(flipHarness(label, shown));
        press("Back, Settings");
    }

    /// Whether the menu lists the stand-in's "work" login with its usage.
    bool showsWorkLogin() { return showsAll({"work, Max, 28% left · Resets "}, Match::prefix); }

    /// Whether an element of exactly this name shows.
    bool shows(const QString& name) { return showsAll({name}); }

    /// Whether an element of each of these names shows at once, or of a name beginning so.
    bool showsAll(const std::vector<QString>& names, Match match = Match::whole) {
        const auto elements = accessibility.showing();
        return std::ranges::all_of(names, [&](const QString& name) {
            return std::ranges::any_of(elements, [&](const auto& element) {
                return match == Match::whole ? element.name == name : element.name.startsWith(name);
            });
        });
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

/// The application with its menu on the screen, its service allowed and running.
struct OnTheMenu : OnTheScreen {
    void SetUp() override {
        OnTheScreen::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(agent.register_());
        service.emplace(Folders::home(), StandIn::StartedElsewhere{});
        launchOnScreen();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(waitUntil([&] { return logged("daemon_reachable=true") > 0; })) << log();
    }
};

} // namespace velmor::testing
