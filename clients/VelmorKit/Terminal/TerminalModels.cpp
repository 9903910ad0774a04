#include "VelmorKit/Terminal/TerminalModels.h"

#include <fmt/format.h>

namespace velmor {

std::string_view rawValue(TerminalModifier modifier) {
    switch (modifier) {
    case TerminalModifier::control:
        return "control";
    case TerminalModifier::option:
        return "option";
    case TerminalModifier::command:
        return "command";
    }
    return {};
}

std::optional<TerminalModifier> terminalModifier(std::string_view raw) {
    for (const TerminalModifier modifier : allTerminalModifiers) {
        if (rawValue(modifier) == raw) {
            return modifier;
        }
    }
    return std::nullopt;
}

std::string TerminalGeometry::accessibilityLabel() const {
    return fmt::format("Host terminal geometry, {} columns by {} rows", columns, rows);
}

} // namespace velmor
