#include "VelmorPlatform/Linux/Network/SocketDrains.h"

#include <QSocketNotifier>

#include <sys/socket.h>

#include <cerrno>

namespace velmor {

SocketDrains::~SocketDrains() = default;

void SocketDrains::drain(FileDescriptor socket, std::deque<Bytes> unsent, std::size_t sentOfFirst) {
    if (!socket)
        return;
    const auto drain = drains_.insert(drains_.end(), Drain{.socket = std::move(socket),
                                                           .unsent = std::move(unsent),
                                                           .sentOfFirst = sentOfFirst});
    drain->deadline = scheduler_.after(limit, [this, drain] { drains_.erase(drain); });
    step(drain);
}

void SocketDrains::step(std::list<Drain>::iterator drain) {
    const int socket = drain->socket.get();
    while (!drain->unsent.empty()) {
        const Bytes& first = drain->unsent.front();
        const ssize_t count =
            TEMP_FAILURE_RETRY(::send(socket, first.data() + drain->sentOfFirst,
                                      first.size() - drain->sentOfFirst, MSG_NOSIGNAL));
        if (count < 0 && errno == EAGAIN)
            break;
        if (count < 0)
            return void(drains_.erase(drain));
        drain->sentOfFirst += count;
        if (drain->sentOfFirst == first.size()) {
            drain->unsent.pop_front();
            drain->sentOfFirst = 0;
        }
    }
    if (drain->unsent.empty() && !drain->isShut) {
        ::shutdown(socket, SHUT_WR);
        drain->isShut = true;
    }
    if (drain->isShut) {
        char discarded[16384];
        ssize_t count;
        while ((count = TEMP_FAILURE_RETRY(::recv(socket, discarded, sizeof discarded, 0))) > 0) {
        }
        if (count == 0 || errno != EAGAIN)
            return void(drains_.erase(drain));
    }
    const auto type = drain->isShut ? QSocketNotifier::Read : QSocketNotifier::Write;
    if (!drain->notifier || drain->notifier->type() != type) {
        drain->notifier = std::make_unique<QSocketNotifier>(socket, type);
        QObject::connect(drain->notifier.get(), &QSocketNotifier::activated, [this, drain] {
            // The step may erase the drain and its notifier, so it takes a turn of its own.
            drain->notifier->setEnabled(false);
            drain->turn = scheduler_.post([this, drain] { step(drain); });
        });
    }
    drain->notifier->setEnabled(true);
}

} // namespace velmor
