#include "VelmorKit/Pairing/PairSheetModel.h"

#include "VelmorKit/Common/AppLog.h"
#include "VelmorPlatform/Text.h"
#include "VelmorPlatform/UpdateGroup.h"

namespace velmor {
namespace {

using Plain = PairScreenModel::PhaseCases::Plain;

/// The module-qualified name of what building a session threw.
std::string errorDomain(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const CoreError<FfiError>&) {
        return "VelmorCoreFFI.FfiError";
    } catch (const BindingInternalError&) {
        return "VelmorCoreFFI.BindingInternalError";
    } catch (const PairingSessionError& refusal) {
        return refusal.what();
    } catch (...) {
        return "std.exception";
    }
}

} // namespace

PairSheetModel::PairSheetModel(StartSession startSession)
    : startSession_(std::move(startSession)) {}

// Each operation changes the sheet as one group, which its observers hear of once the operation
// touches the model no more: one of them may close the sheet and free the model.

void PairSheetModel::endExchange() {
    const UpdateGroup group;
    if (const auto running = session_.value())
        running->cancel();
    session_ = nullptr;
    exchange_ = PairScreenModel::Exchange{};
    inviteError_ = std::nullopt;
}

void PairSheetModel::connect(std::string_view payload) {
    const UpdateGroup group;
    const std::string_view invite = Text::trimmed(payload);
    endExchange();
    std::shared_ptr<PairingSession> started;
    try {
        started = startSession_(invite);
    } catch (...) {
        const auto error = std::current_exception();
        const auto failure = PairScreenModel::failure(error, choseTypedPath_.value());
        AppLog::pairing.info("pairing_exchange_failed stage=payload error_code={} error_domain={}",
                             failure.code, errorDomain(error));
        inviteError_ = failure.message;
        return;
    }
    if (!started)
        return;
    PairScreenModel::Exchange exchange;
    exchange.start(PairScreenModel::Offer(started->parsedPayload()));
    session_ = std::move(started);
    exchange_ = std::move(exchange);
    AppLog::pairing.info("pairing_exchange_started");
}

void PairSheetModel::confirm() {
    const UpdateGroup group;
    auto exchange = exchange_.value();
    exchange.confirm();
    exchange_ = std::move(exchange);
    // The session may be dropped from its own callback, so hold it across the call.
    if (const auto running = session_.value())
        running->confirm();
}

void PairSheetModel::cancel() {
    if (const auto running = session_.value())
        running->cancel();
}

void PairSheetModel::leave() {
    if (!isExchangeLive())
        return;
    if (const auto running = session_.value())
        running->cancel();
    AppLog::pairing.info("pairing_exchange_cancelled reason=dismissed");
}

void PairSheetModel::followScanner(const CameraScanState::Status& status) {
    using Outcome = PairScreenModel::ScanOutcomeCases::Plain;
    const auto outcome = PairScreenModel::scanOutcome(status, choseTypedPath_.value());
    if (const auto* connecting =
            std::get_if<PairScreenModel::ScanOutcomeCases::Connect>(&outcome)) {
        // A code seen again, or seen while a failure is shown, starts nothing.
        if (!session_.value() && !inviteError_.value())
            connect(connecting->payload);
        return;
    }
    switch (std::get<Outcome>(outcome)) {
    case Outcome::keepScanning:
        cameraPhase_ = Plain::scanning;
        break;
    case Outcome::unchanged:
        break;
    case Outcome::cameraDenied:
        cameraPhase_ = Plain::cameraDenied;
        break;
    case Outcome::cameraRestricted:
        cameraPhase_ = Plain::cameraRestricted;
        break;
    case Outcome::cameraInterrupted:
        cameraPhase_ = Plain::cameraInterrupted;
        break;
    case Outcome::fallBackToTyping: {
        const UpdateGroup group;
        choseTypedPath_ = true;
        cameraPhase_ = Plain::typing;
        break;
    }
    }
}

void PairSheetModel::recheckCameraAccess(const CameraScanState::Status& status) {
    const auto* plain = std::get_if<CameraScanState::Plain>(&status);
    if (!choseTypedPath_.value() && plain && *plain == CameraScanState::Plain::denied)
        cameraStartToken_ = cameraStartToken_.value() + 1;
}

void PairSheetModel::chooseTypedPath() {
    const UpdateGroup group;
    choseTypedPath_ = true;
    cameraPhase_ = Plain::typing;
    cameraStartToken_ = cameraStartToken_.value() + 1;
}

void PairSheetModel::chooseCameraPath() {
    const UpdateGroup group;
    endExchange();
    choseTypedPath_ = false;
    cameraStartToken_ = cameraStartToken_.value() + 1;
}

void PairSheetModel::restart() {
    const UpdateGroup group;
    endExchange();
    cameraPhase_ = choseTypedPath_.value() ? Plain::typing : Plain::cameraStarting;
    cameraStartToken_ = cameraStartToken_.value() + 1;
}

void PairSheetModel::notePaired() {
    if (loggedPaired_ || !phase().is(Plain::paired))
        return;
    loggedPaired_ = true;
    AppLog::pairing.info("pairing_exchange_paired");
}

PairSheetModel::Phase PairSheetModel::phase() const {
    const auto& running = session_.value();
    std::optional<PairingPhase> sessionPhase;
    if (running)
        sessionPhase = running->phaseProperty().value();
    return PairScreenModel::phaseToShow(sessionPhase, exchange_.value().confirmed,
                                        cameraPhase_.value(), inviteError_.value());
}

PairScreenModel PairSheetModel::screen(bool cameraIsAvailable) const {
    const auto& running = session_.value();
    return PairScreenModel{.phase = phase(),
                           .offer = exchange_.value().offer,
                           .deviceFingerprint =
                               running ? std::optional(running->deviceFingerprint()) : std::nullopt,
                           .cameraIsAvailable = cameraIsAvailable,
                           .isTypedPath = choseTypedPath_.value()};
}

bool PairSheetModel::isExchangeLive() const {
    return PairScreenModel{.phase = phase()}.isExchangeLive();
}

} // namespace velmor
