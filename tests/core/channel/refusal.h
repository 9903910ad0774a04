#pragma once

#include "base/error.h"

#include <optional>

namespace velmor::core {

template <class T>
std::optional<VelmorError::Kind> refusal(const Result<T>& result) {
    return result ? std::nullopt : std::optional(result.error().kind);
}

} // namespace velmor::core
