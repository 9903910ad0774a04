#include "VelmorPlatform/Log.h"

#include "VelmorPlatform/Identifiers.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <utility>

namespace velmor {
namespace {

std::mutex sinkMutex;
LogSink currentSink;

bool isVerbose() {
    const char* setting = std::getenv("VELMOR_LOG");
    return setting && std::string_view(setting) == "debug";
}

void writeToStandardError(LogEntry entry) {
    static const bool verbose = isVerbose();
    if (!verbose && (entry.level == LogLevel::debug || entry.level == LogLevel::signpost))
        return;

    // A value from a peer must not start a line of its own or steer the terminal.
    const auto isControl = [](unsigned char byte) { return byte < 0x20 || byte == 0x7f; };
    std::ranges::replace_if(entry.message, isControl, ' ');

    constexpr std::array levelNames{"debug", "info", "error", "fault", "signpost"};
    const std::string line =
        fmt::format("[{}:{}] {}: {}\n", Identifiers::reverseDNS, entry.category,
                    levelNames[std::to_underlying(entry.level)], entry.message);
    std::fwrite(line.data(), 1, line.size(), stderr);
}

} // namespace

LogSink setLogSink(LogSink sink) {
    const std::lock_guard lock(sinkMutex);
    return std::exchange(currentSink, std::move(sink));
}

void Logger::write(LogLevel level, fmt::string_view format, fmt::format_args values) const {
    LogEntry entry{category_, level, fmt::vformat(format, values)};
    const std::lock_guard lock(sinkMutex);
    if (currentSink)
        currentSink(entry);
    else
        writeToStandardError(std::move(entry));
}

} // namespace velmor
