#pragma once

#include "VelmorPlatform/FileDescriptor.h"
#include "VelmorPlatform/UnixSocket.h"

#include <QSocketNotifier>

namespace velmor {

/// A non-blocking socket that Qt's event loop watches. It never raises SIGPIPE.
class PosixUnixSocket final : public UnixSocket {
public:
    static UnixSocketFactory factory(Scheduler& scheduler);

    explicit PosixUnixSocket(Scheduler& scheduler) : scheduler_(scheduler) {}

    void connect(const std::string& path, Completion<std::error_code> done) override;
    void write(Bytes bytes, Completion<std::error_code> done) override;
    void read(std::size_t count, Completion<ReadResult> done) override;

private:
    std::error_code tryConnect(const std::string& path);
    void connectWhenAccepted(std::string path, Completion<std::error_code> done);
    void writeFrom(std::size_t offset, Bytes bytes, Completion<std::error_code> done);
    void readFrom(std::size_t offset, Bytes buffer, Completion<ReadResult> done);
    void whenReady(QSocketNotifier::Type readiness, Work work);

    Scheduler& scheduler_;
    FileDescriptor socket_;
    std::unique_ptr<QSocketNotifier> notifier_;
    Work readyWork_;
    Task step_;
};

} // namespace velmor
