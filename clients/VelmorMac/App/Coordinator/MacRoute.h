#pragma once

#include "VelmorKit/Mac/Local/MacLogin.h"
#include "VelmorKit/Mac/Local/MacPairedDevice.h"
#include "VelmorPlatform/Variant.h"

namespace velmor {

struct MacRouteCases {
    struct Account {
        MacLogin login;
        bool operator==(const Account&) const = default;
    };
    struct Revoke {
        MacPairedDevice device;
        bool operator==(const Revoke&) const = default;
    };
    struct Menu {
        bool operator==(const Menu&) const = default;
    };
    struct Pair {
        bool operator==(const Pair&) const = default;
    };
    struct Setup {
        bool operator==(const Setup&) const = default;
    };
    struct Remove {
        bool operator==(const Remove&) const = default;
    };
    struct Settings {
        bool operator==(const Settings&) const = default;
    };
};

/// Which screen the popover shows.
struct MacRoute : Union<MacRouteCases, MacRouteCases::Account, MacRouteCases::Revoke,
                        MacRouteCases::Menu, MacRouteCases::Pair, MacRouteCases::Setup,
                        MacRouteCases::Remove, MacRouteCases::Settings> {
    using Union::Union;

    /// The name of the case, for the log.
    std::string_view name() const {
        constexpr std::array names{"account", "revoke", "menu",    "pair",
                                   "setup",   "remove", "settings"};
        return names[index()];
    }
};

} // namespace velmor
