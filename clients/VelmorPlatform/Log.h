#pragma once

#include <fmt/core.h>

#include <functional>
#include <string>
#include <string_view>

namespace velmor {

enum class LogLevel { debug, info, warning, error, fault, signpost };

struct LogEntry {
    std::string_view category;
    LogLevel level;
    std::string message;
};

using LogSink = std::function<void(const LogEntry&)>;

/// The text with each control character made a blank, for a terminal or a file of lines: the C0
/// controls and DEL, and the C1 controls (NEL, CSI, OSC, ST and the rest), which UTF-8 writes as
/// 0xC2 followed by 0x80 to 0x9F. So a value from a peer can't start a line of its own or steer
/// the terminal that shows it.
std::string withoutControls(std::string_view text);

/// Sends all entries to `sink`, or all but the debug ones when `takesDebug` is false, and returns
/// the one before. An empty sink, the initial one, stands for standard error, where debug entries
/// and signposts appear only when VELMOR_LOG is "debug".
LogSink setLogSink(LogSink sink, bool takesDebug = true);

/// Whether debug entries reach the sink or standard error, so that one that is costly to make is
/// made only then.
bool logsDebug();

/// Writes the entries of one category, from any thread. A message is an event name followed by
/// key=value fields, and never holds a secret.
class Logger {
public:
    explicit constexpr Logger(std::string_view category) : category_(category) {}

    template <class... Values>
    void debug(fmt::format_string<Values...> format, Values&&... values) const {
        write(LogLevel::debug, format, fmt::make_format_args(values...));
    }

    template <class... Values>
    void info(fmt::format_string<Values...> format, Values&&... values) const {
        write(LogLevel::info, format, fmt::make_format_args(values...));
    }

    /// Something that keeps a feature from working, though nothing failed.
    template <class... Values>
    void warning(fmt::format_string<Values...> format, Values&&... values) const {
        write(LogLevel::warning, format, fmt::make_format_args(values...));
    }

    template <class... Values>
    void error(fmt::format_string<Values...> format, Values&&... values) const {
        write(LogLevel::error, format, fmt::make_format_args(values...));
    }

    template <class... Values>
    void fault(fmt::format_string<Values...> format, Values&&... values) const {
        write(LogLevel::fault, format, fmt::make_format_args(values...));
    }

    /// Marks a moment for whoever measures the application.
    void signpost(std::string_view event, std::string_view message) const {
        write(LogLevel::signpost, "{}: {}", fmt::make_format_args(event, message));
    }

private:
    void write(LogLevel level, fmt::string_view format, fmt::format_args values) const;

    std::string_view category_;
};

} // namespace velmor
