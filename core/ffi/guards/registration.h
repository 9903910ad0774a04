#pragma once

#include "base/error.h"
#include "ffi/records.h"

#include <cstdint>
#include <mutex>
#include <optional>

namespace velmor::core::ffi {

/// Admits one push registration of any kind at a time and settles it by the host's answer.
class ClientRegistration {
public:
    /// Each hands back the request that it admits. A registration that switches pushes off, or
    /// withdraws an activity's token, needs neither key nor environment.
    FfiResult<RegisterPush> prepare_push(RegisterPush request);
    FfiResult<RegisterActivity> prepare_activity(RegisterActivity request);
    FfiResult<RegisterActivityStart> prepare_activity_start(RegisterActivityStart request);

    /// Records, once, the nonzero sequence of the frame that carried the prepared registration.
    FfiResult<> record_request(std::uint64_t sequence);

    /// Each returns whether the answer settled the registration.
    bool accept_ack(const Ack& ack);
    bool accept_error(const ErrorFrame& error);

    /// The connection is lost or the deadline has passed: an open registration becomes unknown.
    void disconnect();

    RegistrationStatus status() const;
    /// The code that settled the current registration, unless it was confirmed.
    ErrorCode failure_code() const;

private:
    struct Registration {
        /// Present exactly while the status is `Pending`.
        std::optional<std::uint64_t> sequence;
        RegistrationStatus status = RegistrationStatus::Idle;
        ErrorCode failure_code = ErrorCode::Unspecified;

        bool is_open() const {
            return status == RegistrationStatus::Prepared || status == RegistrationStatus::Pending;
        }
    };

    FfiResult<> prepare();

    mutable std::mutex mutex_;
    Registration registration_;
};

} // namespace velmor::core::ffi
