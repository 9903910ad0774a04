#pragma once

#include "VelmorCoreFFI/Errors.h"

#include <source_location>

namespace velmor {

/// Writes the message and the place to standard error, and aborts.
[[noreturn]] void fatalStop(const char* message,
                            std::source_location place = std::source_location::current());

/// Runs a call that has no way to report a failure: an error of the core stops the process.
template <class Call>
auto orStop(Call call, std::source_location place = std::source_location::current()) {
    try {
        return call();
    } catch (const CoreCallError& error) {
        fatalStop(error.what(), place);
    }
}

} // namespace velmor
