#pragma once

#include "VelmorPlatform/Bundle.h"
#include "VelmorPlatform/Linux/LaunchAgent/LaunchJob.h"
#include "VelmorPlatform/LoginItem.h"

namespace velmor {

/// A background process that a property list in the bundle's Contents/Library/LaunchAgents
/// describes: `BundleProgram` is its path within the bundle, and `ProgramArguments`, if present,
/// its whole command line. The label is the list's name without ".plist".
class LaunchAgent final : public LoginItem {
public:
    LaunchAgent(const Bundle& bundle, std::string_view plistName);

    LoginItemStatus status() const override;

    /// Starts the process too.
    SystemResult<> register_() override;

    /// Returns once the process has gone.
    SystemResult<> unregister() override;

private:
    std::string bundlePath_;
    std::string plistPath_;
    LaunchJob job_;
};

} // namespace velmor
