#pragma once

#include "VelmorCoreFFI/Records.h"

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace velmor {

/// Whatever a call into the core throws.
class CoreCallError : public std::exception {
public:
    const std::string& errorDescription() const { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }

protected:
    explicit CoreCallError(std::string description) : description_(std::move(description)) {}

private:
    std::string description_;
};

/// "VelmorCoreFFI.FfiError.InvalidInput". The core's own text never crosses the interface.
std::string qualifiedName(FfiError code);
std::string qualifiedName(TerminalAttachmentError code);

/// The core refused a call. `Code` is `FfiError` or `TerminalAttachmentError`.
template <class Code>
struct CoreError : CoreCallError {
    explicit CoreError(Code code) : CoreCallError(qualifiedName(code)), code(code) {}

    Code code;
};

/// The call itself broke down: a malformed buffer, an unknown status, or a fault inside the core.
struct BindingInternalError : CoreCallError {
    enum class Kind : std::uint8_t {
        bufferOverflow,
        incompleteData,
        unexpectedOptionalTag,
        unexpectedEnumCase,
        unexpectedNullPointer,
        unexpectedCallStatusCode,
        unexpectedCallError,
        unexpectedStaleHandle,
        corePanic,
    };

    /// Describes itself with the fixed sentence of its kind.
    explicit BindingInternalError(Kind kind);
    /// A `corePanic` that describes itself with the core's message.
    explicit BindingInternalError(std::string panicMessage);

    Kind kind;
};

/// Runs `call` and gives its result, or nothing when a call into the core threw. For a call without
/// a result it tells whether the call succeeded.
template <class Call>
auto tryCore(Call&& call) {
    using Result = std::decay_t<decltype(call())>;
    if constexpr (std::is_void_v<Result>) {
        try {
            call();
            return true;
        } catch (const CoreCallError&) {
            return false;
        }
    } else {
        try {
            return std::optional<Result>(std::in_place, call());
        } catch (const CoreCallError&) {
            return std::optional<Result>();
        }
    }
}

} // namespace velmor
