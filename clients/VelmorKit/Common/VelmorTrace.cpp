#include "VelmorKit/Common/VelmorTrace.h"

#include "VelmorKit/Common/AppLog.h"
#include "VelmorPlatform/Time.h"

namespace velmor::VelmorTrace {
namespace {

constexpr Logger signposter("launch");

} // namespace

std::int64_t elapsedMilliseconds() {
    static const Instant start = continuousNow();
    return (continuousNow() - start) / 1ms;
}

void mark(std::string_view name, std::optional<std::string_view> host) {
    const std::int64_t elapsed = elapsedMilliseconds();
    const std::string hostField = host ? fmt::format(" host={}", *host) : "";
    AppLog::transport.info("trace_mark name={} elapsed_ms={}{}", name, elapsed, hostField);
    signposter.signpost("mark", std::string(name) + hostField);
}

} // namespace velmor::VelmorTrace
