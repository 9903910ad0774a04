#pragma once

#include "VelmorCoreFFI/Records.h"
#include "VelmorKit/Common/EngineMark.h"
#include "VelmorPlatform/Bytes.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmor {

/// One host's view of an AI-provider login.
struct SubscriptionHostFact {
    Bytes deviceId;
    std::string hostName;
    /// Sorted.
    std::vector<std::string> profiles;
    /// Of the host's winning reading; empty without one.
    std::string source;
    std::optional<std::uint64_t> readAtUnixMs;
    /// This host's reading is the login's.
    bool isFreshest = false;
    /// Empty when unknown.
    std::string home;

    /// The profiles with "~" for the host's home.
    std::vector<std::string> displayProfiles() const;

    bool operator==(const SubscriptionHostFact&) const = default;
};

/// One live pane that burns a login.
struct SubscriptionPane {
    Bytes deviceId;
    std::string paneId;
    std::uint64_t epoch = 0;
    std::string title;
    std::string engine;
    std::string hostName;
    /// Empty when the tab or the workspace is unknown.
    std::string workspaceName;
    std::string tabName;
    AmbientState ambient = AmbientState::unspecified;
    std::optional<ChatActivity> activity;
    /// Of the pane's first attention item that needs the user.
    std::optional<std::uint64_t> attentionAtUnixMs;

    /// The base64 of the host's device id, ":", and the pane id.
    std::string id() const;
    /// The activity says so when there is one; otherwise the ambient state does.
    bool isWorking() const;
    EngineMark mark() const { return EngineMark(engine); }

    bool operator==(const SubscriptionPane&) const = default;
};

/// One login across all hosts.
struct SubscriptionLogin {
    std::string engine;
    /// Empty for an unidentified login.
    std::string accountId;
    std::string label;
    std::string plan;
    std::string email;
    /// One a host that reports the login, by host name.
    std::vector<SubscriptionHostFact> hosts;
    /// The freshest over all hosts.
    std::optional<UsageReading> reading;
    std::optional<Bytes> freshestDeviceId;
    /// Empty without a reading.
    std::string freshestHostName;
    std::vector<SubscriptionPane> panes;

    /// "engine:account", or for an unidentified login "engine:unidentified:", its host's device
    /// id in base64, ":" and its first profile (its label when it has none).
    std::string id() const;
    bool isUnidentified() const { return accountId.empty() && !reading; }
    EngineMark mark() const { return EngineMark(engine); }

    bool operator==(const SubscriptionLogin&) const = default;
};

} // namespace velmor
