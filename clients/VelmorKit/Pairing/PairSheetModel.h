#pragma once

#include "VelmorKit/Pairing/PairScreenModel.h"

#include <QProperty>

#include <memory>

namespace velmor {

/// The controller behind the pair sheet. It holds at most one pairing session, started from a
/// scanned or typed invite, follows the camera, remembers the chosen path, and draws all of it as
/// one `PairScreenModel`. Main thread only.
class PairSheetModel {
public:
    /// Builds a session from the trimmed invite, or throws as `PairingSession::fromInvite` does.
    using StartSession = std::function<std::shared_ptr<PairingSession>(std::string_view invite)>;
    using Phase = PairScreenModel::Phase;

    explicit PairSheetModel(StartSession startSession);

    void connect(std::string_view payload);
    void confirm();
    void cancel();
    /// The sheet is dismissed; a live exchange is cancelled.
    void leave();
    void followScanner(const CameraScanState::Status& status);
    void recheckCameraAccess(const CameraScanState::Status& status);
    void chooseTypedPath();
    void chooseCameraPath();
    void restart();
    /// Logs the first pairing that this model sees completed.
    void notePaired();

    Phase phase() const;
    PairScreenModel screen(bool cameraIsAvailable) const;
    bool wantsViewfinder() const { return !choseTypedPath_.value(); }
    bool isExchangeLive() const;

    const PairScreenModel::Exchange& exchange() const { return exchange_.value(); }
    const std::shared_ptr<PairingSession>& session() const { return session_.value(); }
    const std::optional<std::string>& inviteError() const { return inviteError_.value(); }
    const Phase& cameraPhase() const { return cameraPhase_.value(); }
    bool choseTypedPath() const { return choseTypedPath_.value(); }
    /// The view restarts the camera whenever it grows.
    std::int64_t cameraStartToken() const { return cameraStartToken_.value(); }
    const QProperty<std::int64_t>& cameraStartTokenProperty() const { return cameraStartToken_; }

private:
    void endExchange();

    QProperty<PairScreenModel::Exchange> exchange_;
    QProperty<std::shared_ptr<PairingSession>> session_;
    QProperty<std::optional<std::string>> inviteError_;
    QProperty<Phase> cameraPhase_{PairScreenModel::PhaseCases::Plain::cameraStarting};
    QProperty<bool> choseTypedPath_{false};
    QProperty<std::int64_t> cameraStartToken_{0};
    bool loggedPaired_ = false;
    const StartSession startSession_;
};

} // namespace velmor
