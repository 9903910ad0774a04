#include "ffi/exports/call_frame.h"

#include <fmt/core.h>

#include <cstdlib>
#include <new>

namespace velmor::core::ffi {
namespace {

std::string message_of_current_exception() {
    try {
        throw;
    } catch (const std::bad_alloc&) {
        std::abort();
    } catch (const std::exception& exception) {
        return exception.what();
    } catch (...) {
        return {};
    }
}

} // namespace

void report_panic(CallStatus& status) noexcept {
    const std::string message = message_of_current_exception();
    status = {VELMOR_CALL_PANIC,
              Passing<std::string>::lower(message.empty() ? "Unknown panic!" : message)};
}

void fail_argument(std::string_view name, const LiftFailure& cause) {
    throw Panic(fmt::format("Failed to convert arg '{}':\n{}", name, cause.what()));
}

} // namespace velmor::core::ffi
