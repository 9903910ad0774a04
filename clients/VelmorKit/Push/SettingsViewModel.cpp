#include "VelmorKit/Push/SettingsViewModel.h"

#include "VelmorPlatform/Text.h"

namespace velmor {
namespace {

using Plain = PushRegistrationStateCases::Plain;
using Failed = PushRegistrationStateCases::Failed;

bool isRegistering(const PushRegistrationState& state) {
    const auto* plain = std::get_if<Plain>(&state);
    return plain && *plain == Plain::registering;
}

template <class Map, class Value>
void assign(QProperty<Map>& property, const typename Map::key_type& key, Value value) {
    Map map = property.value();
    map.insert_or_assign(key, std::move(value));
    property = std::move(map);
}

template <class Map>
void erase(QProperty<Map>& property, const typename Map::key_type& key) {
    if (!property.value().contains(key))
        return;
    Map map = property.value();
    map.erase(key);
    property = std::move(map);
}

/// A message worth showing: not empty, short, and free of control characters.
std::optional<std::string> shownMessage(std::string_view message) {
    const std::string_view text = Text::trimmed(message);
    if (text.empty() || text.size() > SettingsViewModel::longestFailureMessage ||
        !Text::isValidUtf8(text) || Text::containsControlOrFormat(text))
        return std::nullopt;
    return std::string(text);
}

} // namespace

SettingsViewModel::SettingsViewModel(Scheduler& scheduler, Duration responseTimeout,
                                     std::map<DeviceId, bool> confirmedEnabled,
                                     std::set<DeviceId> uncertainDevices, DidChange didChange,
                                     Send send)
    : scheduler_(scheduler), responseTimeout_(responseTimeout), didChange_(std::move(didChange)),
      send_(std::move(send)) {
    std::map<DeviceId, PushRegistrationState> states;
    for (const auto& [device, enabled] : confirmedEnabled)
        states.emplace(device, persistedState(enabled, uncertainDevices.contains(device)));
    enabledByDevice_ = std::move(confirmedEnabled);
    stateByDevice_ = std::move(states);
}

PushRegistrationState SettingsViewModel::persistedState(bool enabled, bool uncertain) {
    if (uncertain)
        return Failed{ErrorCode::outcomeUnknown};
    return enabled ? Plain::registered : Plain::notRegistered;
}

PushRegistrationState SettingsViewModel::pushState(const DeviceId& device) const {
    const auto& states = stateByDevice_.value();
    const auto found = states.find(device);
    return found == states.end() ? PushRegistrationState(Plain::notRegistered) : found->second;
}

std::optional<std::string> SettingsViewModel::pushFailureMessage(const DeviceId& device) const {
    const auto& messages = failureMessageByDevice_.value();
    const auto found = messages.find(device);
    return found == messages.end() ? std::nullopt : std::optional(found->second);
}

bool SettingsViewModel::isEnabled(const DeviceId& device) const {
    const auto& flags = enabledByDevice_.value();
    const auto found = flags.find(device);
    return found != flags.end() && found->second;
}

void SettingsViewModel::enablePush(const DeviceId& device, Bytes apnsToken, std::string environment,
                                   Bytes displayPublicKey, bool timeSensitive) {
    startRegistration(device, RegisterPush{.apnsToken = std::move(apnsToken),
                                           .environment = std::move(environment),
                                           .displayPublicKey = std::move(displayPublicKey),
                                           .timeSensitive = timeSensitive,
                                           .enabled = true});
}

void SettingsViewModel::disablePush(const DeviceId& device) {
    startRegistration(device, RegisterPush{});
}

void SettingsViewModel::startRegistration(const DeviceId& device, const RegisterPush& request) {
    if (isRegistering(pushState(device)))
        return;
    erase(failureMessageByDevice_, device);
    auto& guard = registrations_[device];
    if (!guard)
        guard = std::make_unique<ClientRegistration>();

    auto refuse = [&] {
        guard->disconnect();
        setState(device, Failed{ErrorCode::refused});
    };
    const auto prepared = tryCore([&] { return guard->preparePush(request); });
    if (!prepared) {
        refuse();
        return;
    }
    assign(desiredByDevice_, device, prepared->enabled);
    setState(device, Plain::registering);
    const auto alive = lifetime_.watch();
    report(device);
    if (!alive)
        return;

    const auto sequence = send_(FrameBody(*prepared));
    if (!alive)
        return;
    if (!sequence) {
        guard->disconnect();
        settle(device);
        return;
    }
    if (!tryCore([&] { guard->recordRequest(*sequence); })) {
        refuse();
        return;
    }
    deadlines_[device] =
        scheduler_.after(responseTimeout_, lifetime_.guard([this, device] { disconnect(device); }));
}

void SettingsViewModel::receive(const WireFrame& frame, const DeviceId& device) {
    const auto found = registrations_.find(device);
    if (found == registrations_.end())
        return;
    ClientRegistration& guard = *found->second;
    if (const auto* ack = std::get_if<Ack>(&frame.body)) {
        if (guard.acceptAck(*ack))
            settle(device);
    } else if (const auto* error = std::get_if<ErrorFrame>(&frame.body)) {
        if (!guard.acceptError(*error))
            return;
        if (auto message = shownMessage(error->message))
            assign(failureMessageByDevice_, device, std::move(*message));
        else
            erase(failureMessageByDevice_, device);
        settle(device);
    }
}

void SettingsViewModel::disconnect(const DeviceId& device) {
    const auto found = registrations_.find(device);
    if (found == registrations_.end())
        return;
    const RegistrationStatus status = found->second->status();
    if (status != RegistrationStatus::prepared && status != RegistrationStatus::pending)
        return;
    found->second->disconnect();
    settle(device);
}

void SettingsViewModel::settle(const DeviceId& device) {
    deadlines_.erase(device);
    const auto found = registrations_.find(device);
    if (found == registrations_.end())
        return;
    const ClientRegistration& guard = *found->second;
    if (guard.status() == RegistrationStatus::confirmed) {
        const auto& desired = desiredByDevice_.value();
        const auto wanted = desired.find(device);
        const bool enabled = wanted != desired.end() && wanted->second;
        assign(enabledByDevice_, device, enabled);
        setState(device, enabled ? Plain::registered : Plain::notRegistered);
    } else {
        setState(device, Failed{guard.failureCode()});
    }
    erase(desiredByDevice_, device);
    report(device);
}

void SettingsViewModel::setState(const DeviceId& device, PushRegistrationState state) {
    assign(stateByDevice_, device, state);
}

void SettingsViewModel::report(const DeviceId& device) {
    notify(didChange_, device, isEnabled(device), pushState(device));
}

} // namespace velmor
