#include "VelmorKit/Pairing/PairScreenModel.h"

#include "VelmorPlatform/Identifiers.h"
#include "VelmorPlatform/Text.h"

#include <fmt/format.h>

#include <cmath>

namespace velmor {
namespace {

using Plain = PairScreenModel::PhaseCases::Plain;
using AwaitingConfirmation = PairScreenModel::PhaseCases::AwaitingConfirmation;
using Confirming = PairScreenModel::PhaseCases::Confirming;
using Failed = PairScreenModel::PhaseCases::Failed;
using Hint = PairScreenModel::FailureReasonCases::Hint;
using Ending = PairScreenModel::FailureReasonCases::Ending;

constexpr std::string_view scanTitle = "Scan the code";
constexpr std::string_view scanCaption = "your device prints it · both verify each other";
constexpr std::string_view typeTitle = "Type the code";
constexpr std::string_view typeCaption = "paste the payload line velmord pair prints";
constexpr std::string_view waitingTitle = "Waiting for the host";
constexpr std::string_view nothingStored = " · nothing is stored yet";
constexpr std::int64_t handshakeStep = 2;

} // namespace

PairScreenModel::Offer::Offer(const ParsedPairingPayload& parsed)
    : hostFingerprint(parsed.hostFingerprint),
      expiresAt(dateFromUnixSeconds(double(parsed.expiresAtUnixSeconds))) {}

PairScreenModel::Phase PairScreenModel::phaseToShow(const std::optional<PairingPhase>& sessionPhase,
                                                    bool confirmed, const Phase& cameraPhase,
                                                    const std::optional<std::string>& inviteError) {
    if (inviteError)
        return Failed{Hint{*inviteError}};
    if (!sessionPhase)
        return cameraPhase;
    return match(
        *sessionPhase,
        [&](const PairingPhaseCases::AwaitingConfirmation& awaiting) -> Phase {
            if (confirmed)
                return Confirming{awaiting.sasWords};
            return AwaitingConfirmation{awaiting.sasWords};
        },
        [](const PairingPhaseCases::Failed& failure) -> Phase {
            return Failed{Ending{failure.ending}};
        },
        [](const PairingPhaseCases::Connecting&) -> Phase { return Plain::connecting; },
        [](const PairingPhaseCases::Paired&) -> Phase { return Plain::paired; },
        [](const PairingPhaseCases::Cancelled&) -> Phase { return Plain::cancelled; });
}

PairScreenModel::Heading PairScreenModel::heading(Date now, bool landsOnInbox) const {
    auto make = [](std::string_view title, std::string caption,
                   std::optional<std::int64_t> step = handshakeStep) {
        return Heading{std::string(title), std::move(caption), step};
    };
    return match(
        phase,
        [&](const AwaitingConfirmation&) {
            return make("Confirm the fingerprint",
                        "shown on both sides · match them, then tap Confirm");
        },
        [&](const Confirming&) {
            const std::string within =
                offer ? "it must answer within " + remaining(offer->expiresAt, now)
                      : std::string("it must answer before the code expires");
            return make(waitingTitle, within + std::string(nothingStored));
        },
        [&](const Failed& failure) {
            if (holds<Ending>(failure.reason))
                return make("Pairing did not complete", "nothing was stored on this phone");
            return isTypedPath ? make(typeTitle, std::string(typeCaption))
                               : make(scanTitle, std::string(scanCaption));
        },
        [&](Plain plain) {
            switch (plain) {
            case Plain::cameraStarting:
            case Plain::cameraDenied:
            case Plain::cameraRestricted:
            case Plain::cameraInterrupted:
                return make("Camera access", "iOS asks once · the feed never leaves the phone");
            case Plain::scanning:
            case Plain::cancelled:
                return make(scanTitle, std::string(scanCaption));
            case Plain::typing:
                return make(typeTitle, std::string(typeCaption));
            case Plain::connecting:
                return make(waitingTitle,
                            "dialing your LAN, then the rendezvous" + std::string(nothingStored));
            case Plain::paired:
                return make("Paired",
                            landsOnInbox ? "verified by you · landing on Inbox"
                                         : "verified by you · landing on Workspaces",
                            std::nullopt);
            }
            std::unreachable();
        });
}

PairScreenModel::Controls PairScreenModel::controls() const {
    Controls shown;
    auto typed = [&] {
        shown.showsTypedField = true;
        shown.showsScanPathCapsule = cameraIsAvailable;
    };
    match(
        phase,
        [&](const AwaitingConfirmation&) {
            shown.showsHandshake = shown.showsSas = shown.showsFingerprints = true;
            shown.showsConfirm = shown.showsCancel = true;
        },
        [&](const Confirming&) {
            shown.showsHandshake = shown.showsSas = shown.showsFingerprints = true;
            shown.showsCancel = true;
        },
        [&](const Failed& failure) {
            if (holds<Ending>(failure.reason))
                shown.showsFailureActions = true;
            else if (isTypedPath)
                typed();
            else
                shown.showsTypedPathCapsule = true;
        },
        [&](Plain plain) {
            switch (plain) {
            case Plain::scanning:
                shown.showsViewfinder = shown.showsTorch = true;
                shown.showsTypedPathCapsule = true;
                break;
            case Plain::cameraStarting:
            case Plain::cameraDenied:
            case Plain::cameraRestricted:
            case Plain::cameraInterrupted:
                shown.showsTypedPathCapsule = true;
                break;
            case Plain::typing:
                typed();
                break;
            case Plain::connecting:
                shown.showsHandshake = shown.showsCancel = true;
                break;
            case Plain::paired:
                shown.showsStepsRecap = shown.showsLandingPill = true;
                break;
            case Plain::cancelled:
                break;
            }
        });
    return shown;
}

bool PairScreenModel::isExchangeLive() const {
    return holds<AwaitingConfirmation>(phase) || holds<Confirming>(phase) ||
           phase.is(Plain::connecting);
}

std::optional<std::string> PairScreenModel::countdown(Date now) const {
    if (!showsCountdown())
        return std::nullopt;
    return "pairing code · expires in " + remaining(offer->expiresAt, now);
}

std::string PairScreenModel::remaining(Date until, Date now) {
    const double left = std::floor((until - now).count());
    const std::uint64_t seconds = left > 0 ? saturated<std::uint64_t>(left) : 0;
    return fmt::format("{}:{:02}", seconds / 60, seconds % 60);
}

std::optional<std::string> PairScreenModel::statusPill() const {
    if (holds<Confirming>(phase))
        return "Waiting for the host to answer\u2026";
    if (phase.is(Plain::connecting))
        return "Connecting\u2026";
    return std::nullopt;
}

std::vector<std::string> PairScreenModel::sasWords() const {
    if (const auto* awaiting = std::get_if<AwaitingConfirmation>(&phase))
        return awaiting->sasWords;
    if (const auto* confirming = std::get_if<Confirming>(&phase))
        return confirming->sasWords;
    return {};
}

std::string PairScreenModel::sasDisplay() const {
    return Text::joined(sasWords(), " ");
}

std::optional<PairScreenModel::CameraNotice> PairScreenModel::cameraNotice() const {
    if (phase.is(Plain::cameraDenied))
        return CameraNotice{"pair.cameraDenied", "Camera access is off",
                            "Settings \u203a Velmor \u203a Camera turns it back on. You can type "
                            "the code instead."};
    if (phase.is(Plain::cameraRestricted))
        return CameraNotice{"pair.cameraRestricted", "The camera is restricted on this device",
                            "This device does not allow camera access. Type the code instead."};
    if (phase.is(Plain::cameraInterrupted))
        return CameraNotice{"pair.cameraInterrupted", "The camera is in use elsewhere",
                            "A call or another app has it. It comes back on its own \u2014 or "
                            "type the code instead."};
    return std::nullopt;
}

std::vector<PairScreenModel::Step> PairScreenModel::steps() const {
    if (!phase.is(Plain::paired))
        return {};
    return {
        {"install", "Install velmord", std::string(Identifiers::webDomain)},
        {"pair", "Run velmord pair", "prints this code and its fingerprint"},
        {"confirm", "Confirm the fingerprint matches",
         offer ? offer->hostFingerprint + " · matched on both sides"
               : std::string("matched on both sides")},
    };
}

std::vector<VelmorAssurance> PairScreenModel::assurances() const {
    return {
        {"mutual", "checkmark.shield", "Both sides verify each other", "phone \u21c4 velmord"},
        {"secrets", "lock", "Nothing secret leaves the host", "no push tokens, no API keys, ever"},
    };
}

PairScreenModel::ScanOutcome PairScreenModel::scanOutcome(const CameraScanState::Status& status,
                                                          bool choseTypedPath) {
    using Outcome = ScanOutcomeCases::Plain;
    using Camera = CameraScanState::Plain;
    if (const auto* finished = std::get_if<CameraScanState::Finished>(&status))
        return ScanOutcomeCases::Connect{finished->payload};
    switch (std::get<Camera>(status)) {
    case Camera::idle:
        return Outcome::unchanged;
    case Camera::scanning:
        return choseTypedPath ? Outcome::unchanged : Outcome::keepScanning;
    case Camera::denied:
        return Outcome::cameraDenied;
    case Camera::restricted:
        return Outcome::cameraRestricted;
    case Camera::unavailable:
        return Outcome::fallBackToTyping;
    case Camera::interrupted:
        return choseTypedPath ? Outcome::unchanged : Outcome::cameraInterrupted;
    }
    std::unreachable();
}

PairScreenModel::Failure PairScreenModel::failure(const std::exception_ptr& error,
                                                  bool choseTypedPath) {
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const CoreError<FfiError>& refusal) {
        switch (refusal.code) {
        case FfiError::InvalidInput:
        case FfiError::InvalidPairingPayload:
            return {"payload_invalid", std::string("That code could not be read. ") +
                                           (choseTypedPath ? "Paste the whole velmor1: line."
                                                           : "Hold the code inside the frame.")};
        case FfiError::PairingPayloadExpired:
            return {"payload_expired", "That code expired. Run `duvidud pair` again."};
        default:
            break;
        }
    } catch (const PairingSessionError&) {
        return {"bad_rendezvous", "That code carries no address this phone can dial. Run "
                                  "`duvidud pair` again on the same network."};
    } catch (...) {
    }
    return {"unknown", "Pairing could not start. Run `duvidud pair` again."};
}

bool PairScreenModel::pairedHoldEnded(bool peerArrived, bool snapshotArrived, Seconds elapsed) {
    return elapsed >= pairedHold || (peerArrived && snapshotArrived);
}

} // namespace velmor
