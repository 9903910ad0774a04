#pragma once

#include "VelmorCoreFFI/Records.h"
#include "VelmorPlatform/Bytes.h"
#include "VelmorPlatform/Variant.h"

#include <QProperty>

#include <optional>
#include <string>
#include <vector>

namespace velmor {

/// Whether a profile's hooks can raise attention items on its host: installed or outdated, and
/// not waiting for the user to trust them.
bool raisesAttention(const HookProfile& profile);

/// What the set-up card is built from, gathered by the phone client.
struct SetupFacts {
    struct Host {
        /// The host's device id.
        Bytes id;
        std::string displayName;
        /// Every fact line that names the host uses this.
        std::string verifiedHostname;
        std::vector<HookProfile> hookProfiles;
        std::optional<TamloState> tamlo;
        /// Push notifications are registered with this host.
        bool pushEnabled = false;
        bool operator==(const Host&) const = default;
    };

    /// The system's notification permission; only `denied` changes the rows.
    enum class SystemPermission { notDetermined, denied, authorized };

    std::vector<Host> hosts;
    SystemPermission systemPermission = SystemPermission::notDetermined;
    /// The first-pane moment has already asked about notifications.
    bool momentAsked = false;

    bool operator==(const SetupFacts&) const = default;
};

/// The rows of the set-up card, one for each thing not yet set up, recomputed whole from the facts
/// each time. The card shows while there is a row. Main thread only.
class SetupCardViewModel {
public:
    struct ActionCases {
        /// To the host's agent engines, to install hooks.
        struct Engines {
            Bytes deviceId;
            bool operator==(const Engines&) const = default;
        };
        /// To the host's multiplexer, to update it.
        struct Tamlo {
            Bytes deviceId;
            bool operator==(const Tamlo&) const = default;
        };
        struct NotificationSettings {
            bool operator==(const NotificationSettings&) const = default;
        };
        struct SystemSettings {
            bool operator==(const SystemSettings&) const = default;
        };
    };
    struct Action : Union<ActionCases, ActionCases::Engines, ActionCases::Tamlo,
                          ActionCases::NotificationSettings, ActionCases::SystemSettings> {
        using Union::Union;
    };

    struct Row {
        /// Unique within the card.
        std::string id;
        std::string title;
        std::string factLine;
        std::optional<std::string> actionTitle;
        std::optional<std::string> actionLabel;
        std::optional<Action> action;
        /// The title, ". ", the fact line and ".".
        std::string spokenState;
        bool operator==(const Row&) const = default;
    };

    explicit SetupCardViewModel(const SetupFacts& facts) : rows_(rows(facts)) {}

    /// Notifies only when the rows differ.
    const QProperty<std::vector<Row>>& rows() const { return rows_; }
    bool isVisible() const { return !rows_.value().empty(); }

    void update(const SetupFacts& facts) { rows_ = rows(facts); }

    /// Each host's rows in host order, then the notification rows.
    static std::vector<Row> rows(const SetupFacts& facts);

private:
    QProperty<std::vector<Row>> rows_;
};

} // namespace velmor
