#pragma once

#include "VelmorKit/Mac/Local/LocalControlClient.h"
#include "VelmorPlatform/UnixSocket.h"

#include <map>

namespace velmor {

/// Speaks to the service over its Unix socket, with one connection for each request.
/// Main thread only.
class LocalSocketControlClient final : public LocalControlClient {
public:
    static constexpr Duration defaultTimeout = 10s;

    static std::string defaultSocketPath(std::string_view home);

    /// `timeout` bounds connecting, writing and reading together.
    LocalSocketControlClient(Scheduler& scheduler, UnixSocketFactory makeSocket,
                             std::string socketPath, Duration timeout = defaultTimeout);

    void send(LocalRequestBody body, Completion<LocalControlResult> done) override;

private:
    using RequestID = std::uint64_t;

    struct Exchange {
        std::unique_ptr<UnixSocket> socket;
        Task deadline;
        Completion<LocalControlResult> done;
    };

    void writeRequest(RequestID id, Bytes frame);
    void readHeader(RequestID id);
    void readBody(RequestID id, std::size_t length);
    void finish(RequestID id, LocalControlResult result = LocalControlResult::OutcomeUnknown{});

    Scheduler& scheduler_;
    UnixSocketFactory makeSocket_;
    std::string socketPath_;
    Duration timeout_;
    RequestID lastID_ = 0;
    std::map<RequestID, Exchange> exchanges_;
};

} // namespace velmor
