#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace velmor {

/// A special key that the terminal input forwards. Turning it into bytes is the job of whatever
/// the embedding application binds to the input's key function.
enum class TerminalKey : std::uint8_t {
    escape,
    enter,
    tab,
    shiftTab,
    backspace,
    up,
    down,
    left,
    right,
    home,
    end,
    pageUp,
    pageDown,
    controlC,
    controlD,
    controlL,
    controlZ,
    function1,
    function2,
    function3,
    function4,
    function5,
    function6,
    function7,
    function8,
    function9,
    function10,
    function11,
    function12,
};

enum class TerminalModifier : std::uint8_t { control, option, command };

using TerminalModifiers = std::set<TerminalModifier>;

/// Every modifier, in the order a settings screen lists them.
inline constexpr TerminalModifier allTerminalModifiers[] = {
    TerminalModifier::control, TerminalModifier::option, TerminalModifier::command};

/// "control", "option" or "command".
std::string_view rawValue(TerminalModifier modifier);

/// The modifier whose raw value is exactly `raw`; nothing for any other text.
std::optional<TerminalModifier> terminalModifier(std::string_view raw);

/// The size of the host terminal.
struct TerminalGeometry {
    std::uint32_t rows = 0;
    std::uint32_t columns = 0;

    bool operator==(const TerminalGeometry&) const = default;

    /// "Host terminal geometry, 80 columns by 24 rows".
    std::string accessibilityLabel() const;
};

/// What became of a draft submitted into a terminal. Only a refusal carries a message.
struct TerminalSubmissionOutcome {
    enum class Kind : std::uint8_t {
        refused,   ///< The host refused it; `message` is its reason.
        written,   ///< The host acknowledged it.
        cancelled, ///< The caller abandoned it.
        unknown,   ///< Its fate cannot be proven.
    };

    static TerminalSubmissionOutcome refused(std::string message) {
        return {Kind::refused, std::move(message)};
    }
    static TerminalSubmissionOutcome written() { return {Kind::written, {}}; }
    static TerminalSubmissionOutcome cancelled() { return {Kind::cancelled, {}}; }
    static TerminalSubmissionOutcome unknown() { return {Kind::unknown, {}}; }

    Kind kind = Kind::unknown;
    /// Meaningful only for a refusal; any other outcome ignores it, in comparisons too.
    std::string message;

    bool operator==(const TerminalSubmissionOutcome& other) const {
        return kind == other.kind && (kind != Kind::refused || message == other.message);
    }
};

} // namespace velmor

template <>
struct std::hash<velmor::TerminalGeometry> {
    std::size_t operator()(const velmor::TerminalGeometry& geometry) const noexcept {
        return std::hash<std::uint64_t>{}(std::uint64_t{geometry.rows} << 32 | geometry.columns);
    }
};
