#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

namespace velmor {

/// A failure in the form in which it is logged (domain and code) and shown (description).
struct SystemError {
    std::string domain;
    int code = 0;
    std::string description;

    /// Why it happened, where the description only says what failed. May be empty.
    std::string failureReason;
    std::shared_ptr<const SystemError> underlying;

    static SystemError posix(std::error_code code);

    /// An error of `domain` that says `what` failed, followed by the system's words for `cause`.
    static SystemError causedBy(std::error_code cause, std::string_view domain,
                                std::string_view what);

    /// The reason and the underlying error only explain, so they aren't compared.
    bool operator==(const SystemError& other) const {
        return domain == other.domain && code == other.code && description == other.description;
    }
};

template <class T = void>
using SystemResult = std::expected<T, SystemError>;

} // namespace velmor
