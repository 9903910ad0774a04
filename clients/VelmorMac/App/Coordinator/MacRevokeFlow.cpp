#include "VelmorMac/App/Coordinator/MacRevokeFlow.h"

#include "VelmorPlatform/UpdateGroup.h"

namespace velmor {
namespace {

constexpr std::string_view routeReason = "revoke";

} // namespace

std::optional<std::string> MacRevokeFlow::failureMessage(const MacPairedDevice& device) const {
    const auto& failure = revokeFailure_.value();
    if (!failure || failure->deviceId != device.deviceId)
        return std::nullopt;
    return failure->message;
}

void MacRevokeFlow::open(const MacPairedDevice& device) {
    const UpdateGroup group;
    revokeFailure_ = std::nullopt;
    navigator_.setRoute(MacRoute::Revoke{device}, routeReason);
}

void MacRevokeFlow::close() {
    navigator_.setRoute(MacRoute::Menu{}, routeReason);
}

void MacRevokeFlow::confirm() {
    const auto* route = std::get_if<MacRoute::Revoke>(&navigator_.route());
    if (!route || revokingDeviceId())
        return;
    const UpdateGroup group;
    revokingDeviceId_ = route->device.deviceId;
    revokeFailure_ = std::nullopt;
    menu_.revoke(route->device, lifetime_.guard([this, device = route->device](const auto& result) {
        finish(device, result);
    }));
}

void MacRevokeFlow::finish(const MacPairedDevice& device,
                           const MacMenuModel::RevokeResult& result) {
    const UpdateGroup group;
    revokingDeviceId_ = std::nullopt;
    if (!result) {
        revokeFailure_ = Failure{device.deviceId, result.error()};
        return;
    }
    if (navigator_.route() == MacRoute(MacRoute::Revoke{device}))
        close();
    menu_.refreshAfterChange(MacMenuModel::unspecifiedSource);
}

} // namespace velmor
