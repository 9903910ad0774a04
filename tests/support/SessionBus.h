#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

namespace velmor::testing {

/// A session bus of a test's own, which carries only what the test starts: nothing on it is
/// started on demand, so no service of the machine's desktop runs in the test's home.
struct SessionBus {
    explicit SessionBus(
        const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
        process.setProcessEnvironment(environment);
        process.start("dbus-daemon",
                      {"--config-file=" SESSION_BUS_CONFIG, "--nofork", "--print-address=1"});
        process.waitForReadyRead(10'000);
        address = QString::fromUtf8(process.readLine()).trimmed();
    }
    ~SessionBus() {
        process.terminate();
        process.waitForFinished();
    }
    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;

    QProcess process;
    QString address;
};

} // namespace velmor::testing
