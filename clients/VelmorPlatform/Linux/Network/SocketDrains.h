#pragma once

#include "VelmorPlatform/Bytes.h"
#include "VelmorPlatform/FileDescriptor.h"
#include "VelmorPlatform/Scheduler.h"

#include <deque>
#include <list>
#include <memory>

#include <QSocketNotifier>

namespace velmor {

/// Takes over stream sockets that their owners closed, and gives the bytes still queued for them
/// a few seconds to leave: it writes them, ends its side, and reads what the peer still sends
/// until the peer ends too, since closing over unread bytes would reset the connection and lose
/// the last of what was written.
class SocketDrains {
public:
    static constexpr Duration limit = 5s;

    explicit SocketDrains(Scheduler& scheduler) : scheduler_(scheduler) {}
    ~SocketDrains();

    void drain(FileDescriptor socket, std::deque<Bytes> unsent, std::size_t sentOfFirst);

    /// Sockets still draining.
    std::size_t count() const { return drains_.size(); }

private:
    struct Drain {
        FileDescriptor socket;
        std::deque<Bytes> unsent;
        std::size_t sentOfFirst = 0;
        bool isShut = false;
        std::unique_ptr<QSocketNotifier> notifier;
        Task deadline;
        Task turn;
    };

    void step(std::list<Drain>::iterator drain);

    Scheduler& scheduler_;
    std::list<Drain> drains_;
};

} // namespace velmor
