#include "VelmorMac/Shell/MacQuitSignals.h"

#include <QSocketNotifier>

#include <array>
#include <csignal>
#include <fcntl.h>

namespace velmor {
namespace {

constexpr std::array quitSignals{SIGTERM, SIGINT};

/// The writing end of the pipe, for the handler, which may only make async-signal-safe calls.
int writingEnd = -1;

extern "C" void noteSignal(int) {
    const int saved = errno;
    const char byte = 1;
    // A full pipe already holds a wake-up.
    [[maybe_unused]] const auto written = ::write(writingEnd, &byte, 1);
    errno = saved;
}

} // namespace

MacQuitSignals::MacQuitSignals(std::function<void()> onQuit) : onQuit_(std::move(onQuit)) {
    std::array<int, 2> ends{};
    if (::pipe2(ends.data(), O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    reading_ = FileDescriptor(ends[0]);
    writingEnd = ends[1];

    notifier_ = std::make_unique<QSocketNotifier>(reading_.get(), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
        std::array<char, 16> drained{};
        while (::read(reading_.get(), drained.data(), drained.size()) > 0) {
        }
        onQuit_();
    });

    struct sigaction action {};
    action.sa_handler = noteSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : quitSignals)
        ::sigaction(signal, &action, nullptr);
}

MacQuitSignals::~MacQuitSignals() {
    for (const int signal : quitSignals)
        std::signal(signal, SIG_DFL);
    if (writingEnd >= 0)
        ::close(std::exchange(writingEnd, -1));
}

} // namespace velmor
