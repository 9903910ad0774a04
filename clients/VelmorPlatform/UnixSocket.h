#pragma once

#include "VelmorPlatform/Bytes.h"
#include "VelmorPlatform/Scheduler.h"

#include <expected>
#include <memory>
#include <string>
#include <system_error>

namespace velmor {

/// The client's end of a Unix stream socket. It never blocks and has no time limit of its own.
/// One operation runs at a time. Destroying the socket, which a completion may do, closes it and
/// drops the pending completion.
class UnixSocket {
public:
    using ReadResult = std::expected<Bytes, std::error_code>;

    virtual ~UnixSocket() = default;

    /// Fails at once when there is no socket file at `path`, or the path can't name one. While the
    /// file is there but refuses, because its listener is gone, not yet back or too busy, it keeps
    /// trying: only the caller's deadline ends that wait.
    virtual void connect(const std::string& path, Completion<std::error_code> done) = 0;

    /// Writes all of `bytes`.
    virtual void write(Bytes bytes, Completion<std::error_code> done) = 0;

    /// Reads exactly `count` bytes. A stream that ends before them is an error.
    virtual void read(std::size_t count, Completion<ReadResult> done) = 0;
};

using UnixSocketFactory = std::function<std::unique_ptr<UnixSocket>()>;

} // namespace velmor
