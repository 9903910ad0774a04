#pragma once

#include "VelmorPlatform/LoginItem.h"

namespace velmor {

/// An application's entry in the XDG autostart folder. An entry that the user has hidden requires
/// approval, and only the user turns it on again.
class AutostartLoginItem final : public LoginItem {
public:
    /// The folder of all the user's entries.
    static std::string folder();

    AutostartLoginItem(std::string_view identifier, std::string name, std::string executable);

    const std::string& path() const { return path_; }

    LoginItemStatus status() const override;
    SystemResult<> register_() override;
    SystemResult<> unregister() override;

private:
    std::string path_;
    std::string name_;
    std::string executable_;
};

} // namespace velmor
