#pragma once

#include <stdexcept>

namespace velmor::core::ffi {

/// A fault that is not an operation's own error. The call frame reports its text with code 2, as it
/// does for any other exception.
struct Panic : std::runtime_error {
    using runtime_error::runtime_error;
};

/// An argument is not a value of its type. The text gives the cause, without naming the argument.
struct LiftFailure : std::runtime_error {
    using runtime_error::runtime_error;
};

} // namespace velmor::core::ffi
