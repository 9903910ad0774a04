#include "VelmorPlatform/Linux/PosixUnixSocket.h"

#include "VelmorPlatform/Log.h"

#include <sys/socket.h>
#include <sys/un.h>

#include <cerrno>

namespace velmor {
namespace {

constexpr Logger logger("app");

/// The kernel gives no signal when a full listen queue has room again, or when a listener comes
/// back to a socket file that its predecessor left behind.
constexpr Duration connectRetryDelay = 50ms;

/// A listener that is too busy or not there yet may still answer before the caller gives up.
bool isWorthWaitingFor(std::error_code error) {
    return error == std::errc::resource_unavailable_try_again ||
           error == std::errc::connection_refused;
}

std::error_code lastError() {
    return {errno, std::generic_category()};
}

} // namespace

UnixSocketFactory PosixUnixSocket::factory(Scheduler& scheduler) {
    return [&scheduler] { return std::make_unique<PosixUnixSocket>(scheduler); };
}

void PosixUnixSocket::connect(const std::string& path, Completion<std::error_code> done) {
    step_ = scheduler_.post([this, path = path, done = std::move(done)]() mutable {
        connectWhenAccepted(std::move(path), std::move(done));
    });
}

void PosixUnixSocket::write(Bytes bytes, Completion<std::error_code> done) {
    step_ = scheduler_.post([this, bytes = std::move(bytes), done = std::move(done)]() mutable {
        writeFrom(0, std::move(bytes), std::move(done));
    });
}

void PosixUnixSocket::read(std::size_t count, Completion<ReadResult> done) {
    step_ = scheduler_.post([this, count, done = std::move(done)]() mutable {
        readFrom(0, Bytes(count), std::move(done));
    });
}

std::error_code PosixUnixSocket::tryConnect(const std::string& path) {
    sockaddr_un address{.sun_family = AF_UNIX};
    if (path.size() >= sizeof address.sun_path) {
        logger.error("socket_path_too_long length={}", path.size());
        return std::make_error_code(std::errc::filename_too_long);
    }
    path.copy(address.sun_path, path.size());

    socket_ = FileDescriptor(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!socket_ ||
        ::connect(socket_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return lastError();
    return {};
}

void PosixUnixSocket::connectWhenAccepted(std::string path, Completion<std::error_code> done) {
    const std::error_code error = tryConnect(path);
    if (!isWorthWaitingFor(error))
        return done(error);
    step_ = scheduler_.after(connectRetryDelay, [this, path, done = std::move(done)]() mutable {
        connectWhenAccepted(std::move(path), std::move(done));
    });
}

void PosixUnixSocket::writeFrom(std::size_t offset, Bytes bytes, Completion<std::error_code> done) {
    while (offset < bytes.size()) {
        const ssize_t count = TEMP_FAILURE_RETRY(
            ::send(socket_.get(), bytes.data() + offset, bytes.size() - offset, MSG_NOSIGNAL));
        if (count < 0 && errno != EAGAIN)
            return done(lastError());
        if (count < 0) {
            return whenReady(QSocketNotifier::Write,
                             [this, offset, bytes = std::move(bytes), done]() mutable {
                                 writeFrom(offset, std::move(bytes), std::move(done));
                             });
        }
        offset += count;
    }
    done({});
}

void PosixUnixSocket::readFrom(std::size_t offset, Bytes buffer, Completion<ReadResult> done) {
    while (offset < buffer.size()) {
        const ssize_t count = TEMP_FAILURE_RETRY(
            ::recv(socket_.get(), buffer.data() + offset, buffer.size() - offset, 0));
        if (count == 0)
            return done(std::unexpected(std::make_error_code(std::errc::connection_reset)));
        if (count < 0 && errno != EAGAIN)
            return done(std::unexpected(lastError()));
        if (count < 0) {
            return whenReady(QSocketNotifier::Read,
                             [this, offset, buffer = std::move(buffer), done]() mutable {
                                 readFrom(offset, std::move(buffer), std::move(done));
                             });
        }
        offset += count;
    }
    done(std::move(buffer));
}

void PosixUnixSocket::whenReady(QSocketNotifier::Type readiness, Work work) {
    readyWork_ = std::move(work);
    notifier_ = std::make_unique<QSocketNotifier>(socket_.get(), readiness);
    // The work may destroy the notifier, so it takes a turn of its own.
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
        notifier_->setEnabled(false);
        step_ = scheduler_.post(std::move(readyWork_));
    });
}

} // namespace velmor
