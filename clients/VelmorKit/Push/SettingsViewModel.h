#pragma once

#include "VelmorCoreFFI/ClientRegistration.h"
#include "VelmorPlatform/Lifetime.h"
#include "VelmorPlatform/Scheduler.h"
#include "VelmorPlatform/Variant.h"

#include <QProperty>

#include <map>
#include <set>

namespace velmor {

struct PushRegistrationStateCases {
    /// The last request did not end in a confirmed registration.
    struct Failed {
        ErrorCode code;
        bool operator==(const Failed&) const = default;
    };
    enum class Plain { notRegistered, registering, registered };
};

struct PushRegistrationState : Union<PushRegistrationStateCases, PushRegistrationStateCases::Failed,
                                     PushRegistrationStateCases::Plain> {
    using Union::Union;
};

/// The push registration of every paired host, each named by a device id that the caller chooses.
/// One request at a time per host, each bounded by the response time-out, correlated by one core
/// registration guard per host; an outcome that can't be known is never repeated by itself.
/// Main thread only.
class SettingsViewModel {
public:
    using DeviceId = Bytes;
    /// Writes a frame to the host of a device id and gives its sequence number, or nothing.
    using Send = std::function<std::optional<std::uint64_t>(const FrameBody&)>;
    /// A started or settled request: the device id, its confirmed flag and its state.
    using DidChange = std::function<void(const DeviceId&, bool, const PushRegistrationState&)>;

    static constexpr std::size_t longestFailureMessage = 512;

    SettingsViewModel(Scheduler& scheduler, Duration responseTimeout,
                      std::map<DeviceId, bool> confirmedEnabled,
                      std::set<DeviceId> uncertainDevices, DidChange didChange, Send send);

    /// What flags kept from an earlier launch stand for.
    static PushRegistrationState persistedState(bool enabled, bool uncertain);

    PushRegistrationState pushState(const DeviceId& device) const;
    std::optional<std::string> pushFailureMessage(const DeviceId& device) const;
    bool isEnabled(const DeviceId& device) const;

    void enablePush(const DeviceId& device, Bytes apnsToken, std::string environment,
                    Bytes displayPublicKey, bool timeSensitive);
    void disablePush(const DeviceId& device);
    /// The link to that host was lost: an open request ends without a known outcome.
    void disconnect(const DeviceId& device);
    void receive(const WireFrame& frame, const DeviceId& device);

private:
    void startRegistration(const DeviceId& device, const RegisterPush& request);
    void settle(const DeviceId& device);
    void setState(const DeviceId& device, PushRegistrationState state);
    void report(const DeviceId& device);

    Scheduler& scheduler_;
    const Duration responseTimeout_;
    const DidChange didChange_;
    const Send send_;
    QProperty<std::map<DeviceId, PushRegistrationState>> stateByDevice_;
    QProperty<std::map<DeviceId, bool>> enabledByDevice_;
    QProperty<std::map<DeviceId, bool>> desiredByDevice_;
    QProperty<std::map<DeviceId, std::string>> failureMessageByDevice_;
    std::map<DeviceId, std::unique_ptr<ClientRegistration>> registrations_;
    std::map<DeviceId, Task> deadlines_;
    Lifetime lifetime_;
};

} // namespace velmor
