#pragma once

#include <expected>
#include <string>

namespace velmor {

/// Why a run of the service's command line failed, in words that are shown as they are.
struct MacCommandFailure {
    std::string message;

    bool operator==(const MacCommandFailure&) const = default;
};

using MacCommandResult = std::expected<void, MacCommandFailure>;

} // namespace velmor
