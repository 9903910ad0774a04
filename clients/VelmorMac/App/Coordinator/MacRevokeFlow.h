#pragma once

#include "VelmorKit/Mac/Local/MacMenuModel.h"
#include "VelmorMac/App/Coordinator/MacNavigator.h"

namespace velmor {

/// Revokes one paired device at a time, from the revoke screen.
class MacRevokeFlow {
public:
    MacRevokeFlow(MacNavigator& navigator, MacMenuModel& menu)
        : navigator_(navigator), menu_(menu) {}

    const std::optional<std::string>& revokingDeviceId() const { return revokingDeviceId_.value(); }

    /// Why the last revoke failed, if it was this device's.
    std::optional<std::string> failureMessage(const MacPairedDevice& device) const;

    /// Shows the device's revoke screen, without the failure of an earlier attempt.
    void open(const MacPairedDevice& device);

    /// Returns to the menu. A request that was sent goes on.
    void close();

    /// Revokes the device on screen. Does nothing on another screen, or during a revoke.
    void confirm();

private:
    struct Failure {
        std::string deviceId;
        std::string message;

        bool operator==(const Failure&) const = default;
    };

    void finish(const MacPairedDevice& device, const MacMenuModel::RevokeResult& result);

    MacNavigator& navigator_;
    MacMenuModel& menu_;
    QProperty<std::optional<std::string>> revokingDeviceId_;
    QProperty<std::optional<Failure>> revokeFailure_;
    Lifetime lifetime_;
};

} // namespace velmor
