#include "VelmorPlatform/SystemError.h"

namespace velmor {

SystemError SystemError::posix(std::error_code code) {
    return {.domain = "posix", .code = code.value(), .description = code.message()};
}

SystemError SystemError::causedBy(std::error_code cause, std::string_view domain,
                                  std::string_view what) {
    return {.domain = std::string(domain),
            .code = cause.value(),
            .description = std::string(what) + ": " + cause.message(),
            .failureReason = cause.message(),
            .underlying = std::make_shared<SystemError>(posix(cause))};
}

} // namespace velmor
