#pragma once

#include "VelmorKit/Mac/Local/MacMenuBarIconModel.h"
#include "VelmorMac/App/Coordinator/MacRootCoordinator.h"
#include "VelmorMac/Views/MacScreenState.h"

namespace velmor {

/// What the menu-bar icon shows, followed as the logins, their visibility, the time the screens go
/// by and the setup screen change.
class MacMenuBarIconLabel {
public:
    struct Content {
        std::vector<MacMenuBarIconModel::Ring> rings;
        MacMenuBarIconModel::Badge badge{};

        bool operator==(const Content&) const = default;
    };

    explicit MacMenuBarIconLabel(MacRootCoordinator& coordinator);

    const Content& content() const { return content_.value(); }

    /// Called after each change of the content.
    std::function<void()> onChange;

private:
    /// The icon asks after the logins' visibility until it has its rings, so a login hidden or a
    /// status read has it ask after more of them: its binding needs the room that a screen's has.
    MacScreenState<Content> content_;
};

} // namespace velmor
