#pragma once

#include "VelmorCoreFFI/Runtime/Contract.h"
#include "VelmorCoreFFI/Runtime/FatalStop.h"
#include "velmor_core.h"

#include <string>
#include <type_traits>

namespace velmor {

/// Lifts an operation's error from its buffer and throws it.
using ErrorConverter = void (*)(CallBuffer);

/// Throws, or stops the process, as a status other than success demands.
[[noreturn]] void raiseCallFailure(const CallStatus& status, ErrorConverter errorConverter);

/// The one way into the core. Gives `call` a fresh status and returns what it returns. Throws what
/// `errorConverter` throws, if the operation has an error type, or a `BindingInternalError`.
template <class Call>
auto makeCoreCall(Call call, ErrorConverter errorConverter = nullptr) {
    requireMatchingCore();
    CallStatus status{};
    const auto check = [&] {
        if (status.code != VELMOR_CALL_SUCCESS) [[unlikely]]
            raiseCallFailure(status, errorConverter);
    };
    if constexpr (std::is_void_v<decltype(call(&status))>) {
        call(&status);
        check();
    } else {
        const auto result = call(&status);
        check();
        return result;
    }
}

/// A buffer that the core returned, which goes back to it however the reading ends.
class ReceivedBuffer {
public:
    explicit ReceivedBuffer(CallBuffer buffer) : buffer_(buffer) {}
    ReceivedBuffer(const ReceivedBuffer&) = delete;
    ReceivedBuffer& operator=(const ReceivedBuffer&) = delete;
    ~ReceivedBuffer();

    ByteSpan bytes() const { return {buffer_.data, buffer_.data ? buffer_.len : 0}; }

    /// The bytes as a text, repaired where they are not UTF-8.
    std::string text() const;

private:
    CallBuffer buffer_;
};

/// Copies bytes into a buffer of the core's, for one call to consume.
CallBuffer copyToCore(ByteSpan bytes);

std::uint64_t cloneReference(std::uint64_t (*clone)(std::uint64_t, CallStatus*),
                             std::uint64_t handle);

/// Does nothing for the handle 0.
void releaseReference(void (*release)(std::uint64_t, CallStatus*), std::uint64_t handle);

} // namespace velmor
