#pragma once

#include "VelmorKit/Mac/Local/MacLogin.h"

#include <vector>

namespace velmor {

/// An agent pane that burns a login's usage.
struct MacAgentRow {
    std::string paneId;
    std::string title;
    bool isWorking = false;
    std::optional<std::uint64_t> tokensUsed;

    bool operator==(const MacAgentRow&) const = default;

    std::string stateLabel() const { return isWorking ? "Working" : "Idle"; }
};

/// The content of the account screen.
struct MacAccountDetail {
    /// One of the vendor's limit windows.
    struct Window {
        std::string id;
        std::string label;
        int leftPercent = 0;
        std::uint32_t usedPermille = 0;
        std::optional<std::string> resetCopy;

        bool operator==(const Window&) const = default;
    };

    MacLogin login;
    std::vector<Window> windows;
    std::string source;
    std::optional<std::string> ageCopy;
    std::vector<MacAgentRow> agents;

    bool operator==(const MacAccountDetail&) const = default;
};

} // namespace velmor
