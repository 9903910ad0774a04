#pragma once

#include "VelmorCoreFFI/Records.h"
#include "VelmorKit/Onboarding/VelmorStepMark.h"
#include "VelmorPlatform/Bytes.h"
#include "VelmorPlatform/Variant.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmor {

/// Where a new user stands with one paired host: paired, the multiplexer's state, and the one next
/// step, with at most one action. A plain value, derived afresh from the host's latest snapshot.
struct FirstPaneCard {
    struct Host {
        Bytes deviceId;
        /// The name the user knows the host by.
        std::string displayName;
        /// Verified at pairing; may be empty.
        std::string verifiedHostname;
        bool operator==(const Host&) const = default;
    };

    struct TamloCases {
        /// `version` may be empty.
        struct Running {
            std::string version;
            bool operator==(const Running&) const = default;
        };
        struct Missing {
            std::string installCommand;
            bool operator==(const Missing&) const = default;
        };
        struct BelowFloor {
            std::string found;
            std::string floor;
            std::string installCommand;
            bool operator==(const BelowFloor&) const = default;
        };
        struct AwaitingSnapshot {
            bool operator==(const AwaitingSnapshot&) const = default;
        };
        struct Unreachable {
            bool operator==(const Unreachable&) const = default;
        };
    };
    /// The rows never show an install command; it is carried for the caller's own card.
    struct Tamlo
        : Union<TamloCases, TamloCases::Running, TamloCases::Missing, TamloCases::BelowFloor,
                TamloCases::AwaitingSnapshot, TamloCases::Unreachable> {
        using Union::Union;
    };

    struct StepCases {
        struct OpenPane {
            std::string paneId;
            std::uint64_t epoch = 0;
            std::string title;
            std::string workspaceName;
            /// An agent in the pane waits for the user.
            bool needsYou = false;
            bool operator==(const OpenPane&) const = default;
        };
        struct AwaitingSnapshot {
            bool operator==(const AwaitingSnapshot&) const = default;
        };
        /// Sessions, but no live pane under them.
        struct StartFirstAgent {
            bool operator==(const StartFirstAgent&) const = default;
        };
        /// No session at all.
        struct StartInTamlo {
            bool operator==(const StartInTamlo&) const = default;
        };
        struct InstallTamlo {
            bool operator==(const InstallTamlo&) const = default;
        };
        struct HostUnreachable {
            bool operator==(const HostUnreachable&) const = default;
        };
    };
    struct Step : Union<StepCases, StepCases::OpenPane, StepCases::AwaitingSnapshot,
                        StepCases::StartFirstAgent, StepCases::StartInTamlo,
                        StepCases::InstallTamlo, StepCases::HostUnreachable> {
        using Union::Union;
    };

    struct Row {
        std::string id;
        std::string systemImage;
        std::string title;
        std::string caption;
        VelmorStepMark::State state = VelmorStepMark::State::pending;
        bool operator==(const Row&) const = default;
    };

    struct ActionCases {
        struct OpenPane {
            std::string paneId;
            std::uint64_t epoch = 0;
            std::string title;
            bool operator==(const OpenPane&) const = default;
        };
        struct NewWorkspace {
            bool operator==(const NewWorkspace&) const = default;
        };
    };
    struct Action : Union<ActionCases, ActionCases::OpenPane, ActionCases::NewWorkspace> {
        using Union::Union;
    };

    Host host;
    Tamlo tamlo;
    Step step;

    /// Before the host's first snapshot, `snapshot` is absent. Never fails.
    static FirstPaneCard derive(Host host, const std::optional<CatalogSnapshot>& snapshot);

    /// The step a snapshot picks while the multiplexer runs: a pane that needs the user, else the
    /// first live pane under the catalog's own tree, else a first agent or session to start.
    static Step pickStep(const CatalogSnapshot& snapshot);

    /// Paired, the multiplexer, the step: always three rows.
    std::vector<Row> rows() const;
    std::optional<Action> action() const;
    /// The title of the action's button.
    std::optional<std::string> actionTitle() const;

    bool operator==(const FirstPaneCard&) const = default;

private:
    Row pairedRow() const;
    Row tamloRow() const;
    Row stepRow() const;
};

} // namespace velmor
