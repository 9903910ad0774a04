// The menu-bar application against a minimal Qt Quick window drawn the same way: its wake-ups in
// ten seconds with the popover closed, its memory before the first opening and with the popover
// open, and the time from its start to the popover's first frame. It runs as a user runs it, with a
// tray, on a display of its own, with the stand-in as its service.

#include "VelmorPlatform/Bundle.h"
#include "VelmorPlatform/Linux/LaunchAgent/LaunchAgent.h"
#include "harness/figures.h"
#include "peer/StandIn.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <fstream>

namespace {

using namespace velmor;

constexpr int limitMs = 30'000;
constexpr unsigned long idleSeconds = 10;
constexpr unsigned long settleSeconds = 1;
constexpr int startRounds = 5;

int failed(const char* what, const QString& log = {}) {
    std::fprintf(stderr, "bench_app: %s\n%s", what, log.toUtf8().constData());
    return 1;
}

double median(std::vector<double> values) {
    std::ranges::sort(values);
    return values[values.size() / 2];
}

/// Reads one channel of a process until a line holds `text`.
bool waitFor(QProcess& process, QProcess::ProcessChannel channel, const QString& text,
             QString& seen) {
    process.setReadChannel(channel);
    QElapsedTimer timer;
    timer.start();
    while (!seen.contains(text)) {
        if (timer.elapsed() > limitMs)
            return false;
        process.waitForReadyRead(100);
        seen +=
            QString::fromUtf8(channel == QProcess::StandardError ? process.readAllStandardError()
                                                                 : process.readAllStandardOutput());
    }
    return true;
}

/// Resident memory, in kilobytes.
long residentKilobytes(qint64 pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmRSS:"))
            return std::stol(line.substr(6));
    return 0;
}

/// Times that any thread of the process gave up the processor and was woken again.
long wakeups(qint64 pid) {
    long total = 0;
    for (const auto& task :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
        std::ifstream status(task.path() / "status");
        for (std::string line; std::getline(status, line);)
            if (line.starts_with("voluntary_ctxt_switches:"))
                total += std::stol(line.substr(24));
    }
    return total;
}

struct Desktop {
    QProcess display;
    QProcess bus;
    QProcess tray;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QString trayOutput;

    bool start() {
        display.start("Xvfb",
                      {"-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp"});
        if (!display.waitForReadyRead(limitMs))
            return false;
        environment.insert("DISPLAY", ":" + display.readAllStandardOutput().trimmed());
        // A bus that starts nothing on demand, such as the machine's desktop portals.
        bus.start("dbus-daemon",
                  {"--config-file=" SESSION_BUS_CONFIG, "--nofork", "--print-address=1"});
        if (!bus.waitForReadyRead(limitMs))
            return false;
        environment.insert("DBUS_SESSION_BUS_ADDRESS", QString::fromUtf8(bus.readLine()).trimmed());
        tray.setProcessEnvironment(environment);
        tray.start(TRAY_HOST, {});
        return waitFor(tray, QProcess::StandardOutput, "watching", trayOutput);
    }

    ~Desktop() {
        for (QProcess* process : {&tray, &bus, &display}) {
            process->terminate();
            process->waitForFinished();
        }
    }

    /// Clicks the icon of the item that registered last.
    void click() {
        const QString item = trayOutput.trimmed().split('\n').last();
        QDBusConnection connection =
            QDBusConnection::connectToBus(environment.value("DBUS_SESSION_BUS_ADDRESS"), "bench");
        connection.call(QDBusMessage::createMethodCall(item, "/StatusNotifierItem",
                                                       "org.kde.StatusNotifierItem", "Activate")
                        << 0 << 0);
    }

    /// Moves the focus to the desktop itself.
    void focusDesktop() {
        QProcess tool;
        tool.setProcessEnvironment(environment);
        tool.start("sh", {"-c", "xdotool windowfocus $(xdotool search --maxdepth 0 --name '')"});
        tool.waitForFinished();
    }
};

struct Launch {
    QProcess process;
    QString log;
    QElapsedTimer sinceStart;

    Launch(const Desktop& desktop, const QString& program, const QProcessEnvironment& extra) {
        QProcessEnvironment environment = desktop.environment;
        for (const QString& key : extra.keys())
            environment.insert(key, extra.value(key));
        process.setProcessEnvironment(environment);
        sinceStart.start();
        process.start(program, {});
    }

    ~Launch() {
        process.terminate();
        if (!process.waitForFinished(limitMs))
            process.kill();
    }

    bool logged(const QString& text) {
        return waitFor(process, QProcess::StandardError, text, log);
    }
};

int measure() {
    for (const char* tool : {"Xvfb", "dbus-daemon", "xdotool"}) {
        if (QStandardPaths::findExecutable(tool).isEmpty()) {
            std::fprintf(stderr, "bench_app: needs %s\n", tool);
            return 0;
        }
    }
    Desktop desktop;
    if (!desktop.start()) {
        std::fputs("bench_app: the display, the bus or the tray did not start\n", stderr);
        return 1;
    }

    // The application, installed, with its service allowed at an earlier launch.
    const QTemporaryDir root;
    const std::string bundle = root.filePath("Applications/Velmor.app").toStdString();
    std::filesystem::create_directories(root.filePath("Applications").toStdString());
    std::filesystem::copy(VELMOR_BUNDLE, bundle, std::filesystem::copy_options::recursive);
    std::filesystem::copy_file(testing::StandIn::executable(), bundle + "/Contents/MacOS/duvidud");
    const QString home = root.filePath("home");
    QDir().mkpath(home);
    qputenv("HOME", home.toUtf8());
    LaunchAgent agent(Bundle(bundle), "example.velmor.mac.duvidud.plist");
    // However the measuring ends, the service ends with it.
    struct Unregister {
        LaunchAgent& agent;
        ~Unregister() { agent.unregister(); }
    } const unregister{agent};
    if (!agent.register_())
        return failed("the stand-in did not start");
    QProcessEnvironment installed;
    installed.insert("HOME", home);
    installed.insert("VELMOR_ROOT", root.path());
    installed.insert("VELMOR_LOG", "debug");
    const QString velmor = QString::fromStdString(bundle + "/Contents/MacOS/Velmor");

    // Each start is timed a few times, and the median taken, since a start varies with what else
    // the machine does.
    std::vector<double> baselineFrames;
    std::vector<double> frames;
    long baselineKilobytes = 0;
    for (int round = 0; round < startRounds; ++round) {
        {
            Launch baseline(desktop, BASELINE, {});
            QString said;
            if (!waitFor(baseline.process, QProcess::StandardOutput, "first_frame", said))
                return failed("the window drew nothing");
            baselineFrames.push_back(double(baseline.sinceStart.nsecsElapsed()) / 1e6);
            QThread::sleep(settleSeconds);
            baselineKilobytes =
                std::max(baselineKilobytes, residentKilobytes(baseline.process.processId()));
        }
        desktop.trayOutput.clear();
        Launch app(desktop, velmor, installed);
        if (!waitFor(desktop.tray, QProcess::StandardOutput, ":", desktop.trayOutput))
            return failed("no tray icon");
        desktop.click();
        if (!app.logged("name=menu_first_frame"))
            return failed("no first frame of the menu", app.log);
        frames.push_back(double(app.sinceStart.nsecsElapsed()) / 1e6);
        // Without the quit path, which would stop the service: what the next round times is the
        // application, not the start of the service.
        app.process.kill();
    }

    long idleKilobytes = 0;
    long openKilobytes = 0;
    long idleWakeups = 0;
    {
        desktop.trayOutput.clear();
        Launch app(desktop, velmor, installed);
        // Start-up is over once the service has answered the back-off that follows its kick.
        if (!waitFor(desktop.tray, QProcess::StandardOutput, ":", desktop.trayOutput) ||
            !app.logged("status_read_succeeded source=backoff"))
            return failed("start-up did not end", app.log);
        idleKilobytes = residentKilobytes(app.process.processId());
        desktop.click();
        if (!app.logged("status_read_succeeded source=menu_open") ||
            !app.logged("name=menu_first_frame"))
            return failed("the menu did not open", app.log);
        openKilobytes = residentKilobytes(app.process.processId());
        desktop.focusDesktop();
        if (!app.logged("menu_close_signal source=hidden"))
            return failed("the popover did not close", app.log);
        // The window system's last events about the closing arrive a moment later.
        QThread::sleep(settleSeconds);
        const long before = wakeups(app.process.processId());
        QThread::sleep(idleSeconds);
        idleWakeups = wakeups(app.process.processId()) - before;
    }

    std::fprintf(
        stderr,
        "bench_app: resident %ld kB, %ld kB idle, %ld kB open; first frame %.0f ms, %.0f ms\n",
        baselineKilobytes, idleKilobytes, openKilobytes, median(baselineFrames), median(frames));
    bench::reportAtMost("app_idle_wakeups", double(idleWakeups), 0);
    bench::reportAtMost("app_idle_memory", double(idleKilobytes) / double(baselineKilobytes), 1.0);
    bench::reportAtMost("app_open_memory", double(openKilobytes) / double(baselineKilobytes), 1.5);
    bench::reportAtMost("app_first_frame", median(frames) / median(baselineFrames), 2.5);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const QCoreApplication application(argc, argv);
    // An error that left main would end the program without unwinding, and leave the display, the
    // bus, the tray, the applications and the service running.
    try {
        return measure();
    } catch (const std::exception& error) {
        return failed(error.what());
    }
}
