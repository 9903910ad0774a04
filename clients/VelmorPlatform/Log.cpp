#include "VelmorPlatform/Log.h"

#include "VelmorPlatform/Identifiers.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <utility>

namespace velmor {
namespace {

std::mutex sinkMutex;
LogSink currentSink;
bool sinkTakesDebug = true;

bool isVerbose() {
    static const bool verbose = [] {
        const char* setting = std::getenv("VELMOR_LOG");
        return setting && std::string_view(setting) == "debug";
    }();
    return verbose;
}

void writeToStandardError(const LogEntry& entry) {
    if (!isVerbose() && (entry.level == LogLevel::debug || entry.level == LogLevel::signpost))
        return;

    constexpr std::array levelNames{"debug", "info", "warning", "error", "fault", "signpost"};
    const std::string line =
        fmt::format("[{}:{}] {}: {}\n", Identifiers::reverseDNS, entry.category,
                    levelNames[std::to_underlying(entry.level)], withoutControls(entry.message));
    std::fwrite(line.data(), 1, line.size(), stderr);
}

} // namespace

std::string withoutControls(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
        const auto byte = static_cast<unsigned char>(text[at]);
        const bool isC1 = byte == 0xc2 && at + 1 < text.size() &&
                          (static_cast<unsigned char>(text[at + 1]) & 0xe0) == 0x80;
        if (isC1)
            ++at;
        shown += isC1 || byte < 0x20 || byte == 0x7f ? ' ' : char(byte);
    }
    return shown;
}

LogSink setLogSink(LogSink sink, bool takesDebug) {
    const std::lock_guard lock(sinkMutex);
    sinkTakesDebug = takesDebug;
    return std::exchange(currentSink, std::move(sink));
}

bool logsDebug() {
    const std::lock_guard lock(sinkMutex);
    return currentSink ? sinkTakesDebug : isVerbose();
}

void Logger::write(LogLevel level, fmt::string_view format, fmt::format_args values) const {
    LogEntry entry{category_, level, fmt::vformat(format, values)};
    const std::lock_guard lock(sinkMutex);
    if (!currentSink)
        writeToStandardError(entry);
    else if (level != LogLevel::debug || sinkTakesDebug)
        currentSink(entry);
}

} // namespace velmor
