#pragma once

#include "VelmorKit/Common/VelmorAssurance.h"
#include "VelmorKit/Pairing/CameraScanState.h"
#include "VelmorKit/Pairing/PairingSession.h"
#include "VelmorPlatform/Time.h"

#include <exception>
#include <optional>
#include <string>
#include <vector>

namespace velmor {

/// Everything the pairing screen shows, derived from the session's phase, the exchange, the camera
/// and the chosen path. Pure: the time is passed in.
struct PairScreenModel {
    struct Offer {
        std::string hostFingerprint;
        Date expiresAt;

        explicit Offer(const ParsedPairingPayload& parsed);
        Offer(std::string hostFingerprint, Date expiresAt)
            : hostFingerprint(std::move(hostFingerprint)), expiresAt(expiresAt) {}
        bool operator==(const Offer&) const = default;
    };

    struct Exchange {
        std::optional<Offer> offer;
        bool confirmed = false;

        void start(std::optional<Offer> started) {
            offer = std::move(started);
            confirmed = false;
        }
        void confirm() { confirmed = true; }
        bool operator==(const Exchange&) const = default;
    };

    struct FailureReasonCases {
        /// The invite could not start; the text is for the user.
        struct Hint {
            std::string text;
            bool operator==(const Hint&) const = default;
        };
        struct Ending {
            PairingEnding ending;
            bool operator==(const Ending&) const = default;
        };
    };
    struct PairFailureReason
        : Union<FailureReasonCases, FailureReasonCases::Hint, FailureReasonCases::Ending> {
        using Union::Union;
    };

    struct PhaseCases {
        struct AwaitingConfirmation {
            std::vector<std::string> sasWords;
            bool operator==(const AwaitingConfirmation&) const = default;
        };
        struct Confirming {
            std::vector<std::string> sasWords;
            bool operator==(const Confirming&) const = default;
        };
        struct Failed {
            PairFailureReason reason;
            bool operator==(const Failed&) const = default;
        };
        enum class Plain {
            cameraStarting,
            scanning,
            cameraDenied,
            cameraRestricted,
            cameraInterrupted,
            typing,
            connecting,
            paired,
            cancelled,
        };
    };
    struct Phase : Union<PhaseCases, PhaseCases::AwaitingConfirmation, PhaseCases::Confirming,
                         PhaseCases::Failed, PhaseCases::Plain> {
        using Union::Union;
        bool is(PhaseCases::Plain plain) const {
            const auto* current = std::get_if<PhaseCases::Plain>(this);
            return current && *current == plain;
        }
    };

    struct Heading {
        std::string title;
        std::string caption;
        std::optional<std::int64_t> step;
        bool operator==(const Heading&) const = default;
    };

    struct Step {
        std::string id;
        std::string title;
        std::string detail;
        bool operator==(const Step&) const = default;
    };

    struct CameraNotice {
        std::string identifier;
        std::string title;
        std::string detail;
        bool operator==(const CameraNotice&) const = default;
    };

    struct Failure {
        /// For the log, in snake case.
        std::string code;
        std::string message;
        bool operator==(const Failure&) const = default;
    };

    struct ScanOutcomeCases {
        struct Connect {
            std::string payload;
            bool operator==(const Connect&) const = default;
        };
        enum class Plain {
            keepScanning,
            unchanged,
            cameraDenied,
            cameraRestricted,
            cameraInterrupted,
            fallBackToTyping,
        };
    };
    struct ScanOutcome
        : Union<ScanOutcomeCases, ScanOutcomeCases::Connect, ScanOutcomeCases::Plain> {
        using Union::Union;
    };

    /// Which elements the screen shows.
    struct Controls {
        bool showsViewfinder = false;
        bool showsTorch = false;
        bool showsTypedPathCapsule = false;
        bool showsTypedField = false;
        bool showsScanPathCapsule = false;
        bool showsHandshake = false;
        bool showsSas = false;
        bool showsFingerprints = false;
        bool showsConfirm = false;
        bool showsCancel = false;
        bool showsStepsRecap = false;
        bool showsLandingPill = false;
        bool showsFailureActions = false;
        bool operator==(const Controls&) const = default;
    };

    static constexpr std::string_view typedFieldPlaceholder = "velmor1:\u2026";
    /// The longest the paired screen waits for the peer and the first snapshot.
    static constexpr Seconds pairedHold{1.5};

    Phase phase;
    std::optional<Offer> offer;
    std::optional<std::string> deviceFingerprint;
    bool cameraIsAvailable = false;
    bool isTypedPath = false;

    std::optional<std::string> hostFingerprint() const {
        return offer ? std::optional(offer->hostFingerprint) : std::nullopt;
    }

    /// The phase to show: an invite error first, then the session, then the camera.
    static Phase phaseToShow(const std::optional<PairingPhase>& sessionPhase, bool confirmed,
                             const Phase& cameraPhase,
                             const std::optional<std::string>& inviteError);

    Heading heading(Date now, bool landsOnInbox) const;
    Controls controls() const;
    bool isExchangeLive() const;
    bool showsCountdown() const { return offer && isExchangeLive(); }
    std::optional<std::string> countdown(Date now) const;
    /// Whole minutes and two-digit seconds left, never below "0:00".
    static std::string remaining(Date until, Date now);
    std::optional<std::string> statusPill() const;
    std::vector<std::string> sasWords() const;
    std::string sasDisplay() const;
    std::optional<CameraNotice> cameraNotice() const;
    std::vector<Step> steps() const;
    std::vector<VelmorAssurance> assurances() const;

    static ScanOutcome scanOutcome(const CameraScanState::Status& status, bool choseTypedPath);
    /// Classifies what building a session threw.
    static Failure failure(const std::exception_ptr& error, bool choseTypedPath);
    static bool pairedHoldEnded(bool peerArrived, bool snapshotArrived, Seconds elapsed);

    bool operator==(const PairScreenModel&) const = default;
};

/// Where the phone goes after pairing.
struct PairLanding {
    std::function<bool()> snapshotArrived;
    std::function<bool()> landsOnInbox;

    /// A snapshot counts as arrived, and the phone lands on Workspaces.
    static PairLanding workspaces() {
        return {[] { return true; }, [] { return false; }};
    }
};

} // namespace velmor
