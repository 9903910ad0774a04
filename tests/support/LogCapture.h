#pragma once

#include "VelmorPlatform/Log.h"

#include <algorithm>
#include <vector>

namespace velmor::testing {

/// Collects what is logged while it lives.
class LogCapture {
public:
    LogCapture()
        : former_(
              setLogSink([this](const LogEntry& entry) { messages.push_back(entry.message); })) {}
    ~LogCapture() { setLogSink(std::move(former_)); }

    /// How many messages hold `text`.
    std::size_t count(std::string_view text) const {
        return std::ranges::count_if(messages,
                                     [&](const auto& line) { return line.contains(text); });
    }

    bool contains(std::string_view text) const { return count(text) > 0; }

    std::vector<std::string> messages;

private:
    LogSink former_;
};

} // namespace velmor::testing
