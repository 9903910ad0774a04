#include "VelmorKit/Pairing/PairingSession.h"

#include "VelmorCoreFFI/Functions.h"
#include "VelmorKit/Common/AppLog.h"
#include "VelmorPlatform/Text.h"

#include <charconv>

namespace velmor {
namespace {

using AwaitingConfirmation = PairingPhaseCases::AwaitingConfirmation;
using Failed = PairingPhaseCases::Failed;
using Connecting = PairingPhaseCases::Connecting;
using Paired = PairingPhaseCases::Paired;
using Cancelled = PairingPhaseCases::Cancelled;

constexpr std::string_view routeName(bool isLAN) {
    return isLAN ? "lan" : "rendezvous";
}

/// "host:port", split at the last colon so that an IPv6 host keeps its own.
PairingRoute lanRoute(std::string_view hint) {
    const auto colon = hint.rfind(':');
    if (colon == std::string_view::npos)
        throw PairingSessionError{};
    const std::string_view portText = hint.substr(colon + 1);
    std::uint16_t port = 0;
    const auto [end, error] =
        std::from_chars(portText.data(), portText.data() + portText.size(), port);
    if (portText.empty() || error != std::errc() || end != portText.data() + portText.size())
        throw PairingSessionError{};
    const std::string_view host = hint.substr(0, colon);
    if (host.empty())
        throw PairingSessionError{};
    return PairingRouteCases::LAN{.host = std::string(host), .port = port};
}

std::optional<PairingRoute> rendezvousRoute(const ParsedPairingPayload& parsed,
                                            const std::optional<std::string>& baseURL) {
    if (!baseURL)
        return std::nullopt;
    auto url = pairingRendezvousURL(*baseURL, parsed.hostIdentityPublicKey, parsed.rendezvousToken);
    if (!url)
        return std::nullopt;
    return PairingRouteCases::Rendezvous{std::move(*url)};
}

} // namespace

// The flow.

PairingFlow::PairingFlow(DeviceChannelProtocol& channel, std::string hostFingerprint,
                         std::string deviceFingerprint,
                         std::function<void(DeviceCredential)> storeCredential)
    : hostFingerprint_(std::move(hostFingerprint)),
      deviceFingerprint_(std::move(deviceFingerprint)), channel_(channel),
      storeCredential_(std::move(storeCredential)) {}

void PairingFlow::pumpEvents() {
    while (auto event = channel_.nextEvent()) {
        if (auto* sas = std::get_if<DeviceChannelEvent::PairingSas>(&*event)) {
            if (holds<StateCases::Connecting>(state_))
                state_ = StateCases::AwaitingConfirmation{std::move(sas->words)};
        } else if (holds<DeviceChannelEvent::Established>(*event)) {
            // A channel established without the user's word stores nothing.
            if (!confirmed_)
                continue;
            if (auto credential = channel_.credential()) {
                // The receiver may free the session, and this flow with it, so nothing is
                // touched after the call. What could follow is dropped after pairing anyway.
                state_ = StateCases::Paired{};
                auto store = storeCredential_;
                store(std::move(*credential));
                return;
            }
        }
    }
}

void PairingFlow::confirm() {
    if (!holds<StateCases::AwaitingConfirmation>(state_))
        return;
    confirmed_ = true;
    tryCore([&] { channel_.confirmPairing(true); });
    pumpEvents();
}

void PairingFlow::cancel() {
    if (holds<StateCases::Paired>(state_) || holds<StateCases::Cancelled>(state_))
        return;
    confirmed_ = false;
    // The channel refuses, closes itself and throws, before and during the words alike.
    tryCore([&] { channel_.confirmPairing(false); });
    state_ = StateCases::Cancelled{};
}

// The session.

PairingSession::Routes PairingSession::routes(const ParsedPairingPayload& parsed,
                                              const std::optional<std::string>& signalingBaseURL) {
    return {lanRoute(parsed.rendezvousHint), rendezvousRoute(parsed, signalingBaseURL)};
}

std::unique_ptr<PairingSession>
PairingSession::fromInvite(Scheduler& scheduler, Network& network, std::string_view invite,
                           const DeviceIdentity& identity, ByteSpan deviceId,
                           std::uint64_t nowUnixSeconds, OnPaired onPaired,
                           std::optional<std::string> signalingBaseURL) {
    const std::string_view text = Text::trimmed(invite);
    ParsedPairingPayload parsed = parsePairingPayload(text, nowUnixSeconds);
    auto channel = std::make_unique<DeviceChannel>(
        DeviceChannel::pairWithQrPayload(identity, text, deviceId, nowUnixSeconds, ""));
    Routes found = routes(parsed, signalingBaseURL);
    std::string hostFingerprint = parsed.hostFingerprint;
    return std::make_unique<PairingSession>(
        scheduler, std::move(channel), std::move(parsed), std::move(hostFingerprint),
        identity.fingerprint(), std::move(found), defaultRendezvousHeadStart, std::nullopt,
        defaultPairingTransportFactory(network), std::move(onPaired));
}

PairingSession::PairingSession(Scheduler& scheduler, std::unique_ptr<DeviceChannelProtocol> channel,
                               ParsedPairingPayload parsedPayload, std::string hostFingerprint,
                               std::string deviceFingerprint, Routes routes,
                               Duration rendezvousHeadStart, std::optional<Date> deadline,
                               PairingTransportFactory transportFactory, OnPaired onPaired)
    : scheduler_(scheduler), parsedPayload_(std::move(parsedPayload)),
      hostFingerprint_(std::move(hostFingerprint)),
      deviceFingerprint_(std::move(deviceFingerprint)), channel_(std::move(channel)),
      onPaired_(std::move(onPaired)), rendezvousHeadStart_(rendezvousHeadStart),
      deadline_(
          deadline.value_or(dateFromUnixSeconds(double(parsedPayload_.expiresAtUnixSeconds)))) {
    flow_ =
        std::make_unique<PairingFlow>(*channel_, hostFingerprint_, deviceFingerprint_,
                                      lifetime_.guard([this](const DeviceCredential& credential) {
                                          storeCredential(credential);
                                      }));

    lanTransport_ = transportFactory(routes.lan);
    attachHandlers(*lanTransport_, RouteKind::lan);
    if (routes.rendezvous) {
        rendezvousTransport_ = transportFactory(*routes.rendezvous);
        attachHandlers(*rendezvousTransport_, RouteKind::rendezvous);
    }

    lanTransport_->start();

    if (rendezvousTransport_)
        headStartTask_ = scheduler_.after(rendezvousHeadStart_, lifetime_.guard([this] {
            if (!winner_ && isPhase(Connecting{}))
                rendezvousTransport_->start();
        }));

    const Seconds left = deadline_ - scheduler_.wallClock();
    deadlineTask_ = scheduler_.after(left > Seconds::zero() ? toDuration(left) : Duration::zero(),
                                     lifetime_.guard([this] { expire(); }));
}

PairingSession::~PairingSession() = default;

bool PairingSession::isPhase(auto phaseCase) const {
    return holds<decltype(phaseCase)>(phase_.value());
}

void PairingSession::attachHandlers(PairingTransport& transport, RouteKind route) {
    // The transports call on later turns; each handler checks that its session and transport
    // are still there.
    PairingTransport* const reporter = &transport;
    transport.onOpen = lifetime_.guard([this, reporter, route] { handleOpen(*reporter, route); });
    transport.onReceive =
        lifetime_.guard([this, reporter](Bytes data) { handleReceive(*reporter, data); });
    transport.onClose = lifetime_.guard([this, reporter, route](PairingTransportEnding ending) {
        handleClose(*reporter, route, ending);
    });
}

void PairingSession::handleOpen(PairingTransport& transport, RouteKind route) {
    if (winner_ || !isPhase(Connecting{}))
        return;
    winner_ = &transport;
    const bool isLAN = route == RouteKind::lan;
    AppLog::pairing.info("pairing_route_won route={}", routeName(isLAN));
    // A rendezvous route cancelled within its head start is never started.
    if (isLAN) {
        headStartTask_.cancel();
        if (rendezvousTransport_)
            rendezvousTransport_->cancel();
    } else {
        lanTransport_->cancel();
    }
    drainOutbound();
}

void PairingSession::handleReceive(PairingTransport& transport, const Bytes& data) {
    if (&transport != winner_)
        return;
    try {
        channel_->receiveBytes(data);
    } catch (const CoreCallError&) {
        fail(PairingEnding::exchangeFailed);
        return;
    }
    const auto alive = lifetime_.watch();
    flow_->pumpEvents();
    if (!alive)
        return;
    syncPhase();
    if (alive)
        drainOutbound();
}

void PairingSession::drainOutbound() {
    if (!winner_)
        return;
    // A rendezvous socket that has ended tells of its close from within the write, which fails
    // the session, whose observer may free it.
    const auto alive = lifetime_.watch();
    while (alive) {
        std::optional<Bytes> frame;
        try {
            frame = channel_->nextOutbound();
        } catch (const CoreCallError&) {
            fail(PairingEnding::exchangeFailed);
            return;
        }
        if (!frame)
            return;
        winner_->send(std::move(*frame));
    }
}

/// Tells the phase last, as its observers may free the session.
void PairingSession::syncPhase() {
    match(
        flow_->state(), [](const PairingFlow::StateCases::Connecting&) {},
        [this](const PairingFlow::StateCases::AwaitingConfirmation& awaiting) {
            if (isPhase(Connecting{}))
                phase_ = AwaitingConfirmation{awaiting.sasWords};
        },
        [this](const PairingFlow::StateCases::Paired&) {
            cancelRoutes();
            phase_ = Paired{};
        },
        [this](const PairingFlow::StateCases::Cancelled&) {
            if (!isPhase(Paired{}) && !isPhase(Failed{}))
                phase_ = Cancelled{};
        });
}

void PairingSession::handleClose(PairingTransport& transport, RouteKind route,
                                 PairingTransportEnding ending) {
    if (&transport == winner_) {
        if (!isPhase(Paired{}) && !isPhase(Cancelled{}))
            fail(ending == PairingTransportEnding::tokenRefused ? PairingEnding::tokenRefused
                                                                : PairingEnding::hostClosed);
        return;
    }
    if (route == RouteKind::rendezvous) {
        rendezvousFailed_ = true;
        if (ending == PairingTransportEnding::tokenRefused)
            rendezvousTokenRefused_ = true;
        AppLog::pairing.info("pairing_route_closed route=rendezvous");
    } else {
        lanFailed_ = true;
        AppLog::pairing.info("pairing_route_closed route=lan");
    }
    evaluateFailure();
}

void PairingSession::evaluateFailure() {
    if (winner_ || !isPhase(Connecting{}))
        return;
    const bool rendezvousDone = !rendezvousTransport_ || rendezvousFailed_;
    if (!lanFailed_ || !rendezvousDone)
        return;
    fail(rendezvousTokenRefused_ && scheduler_.wallClock() < deadline_
             ? PairingEnding::tokenRefused
             : PairingEnding::unreachable);
}

void PairingSession::expire() {
    if (isPhase(Connecting{}) || isPhase(AwaitingConfirmation{}))
        fail(PairingEnding::expired);
}

void PairingSession::fail(PairingEnding ending) {
    if (isPhase(Paired{}) || isPhase(Cancelled{}) || isPhase(Failed{}))
        return;
    // No refusal is sent: the host learns of the end from its route closing. The routes end
    // before the phase is told, as an observer of the phase may free the session.
    cancelRoutes();
    phase_ = Failed{ending};
}

void PairingSession::cancelRoutes() {
    headStartTask_.cancel();
    if (lanTransport_)
        lanTransport_->cancel();
    if (rendezvousTransport_)
        rendezvousTransport_->cancel();
    deadlineTask_.cancel();
}

void PairingSession::confirm() {
    // A confirmation after a failure would never reach the host, so it must not pair.
    if (isPhase(Failed{}))
        return;
    const auto alive = lifetime_.watch();
    flow_->confirm();
    if (!alive)
        return;
    drainOutbound();
    if (alive)
        syncPhase();
}

void PairingSession::cancel() {
    flow_->cancel();
    // A refused channel has dropped its queued output, so nothing more reaches the host. A
    // channel that fails instead fails the session, whose observer may free it.
    const auto alive = lifetime_.watch();
    drainOutbound();
    if (!alive)
        return;
    cancelRoutes();
    syncPhase();
}

void PairingSession::storeCredential(const DeviceCredential& credential) {
    notify(onPaired_, PairedHost{.hostIdentityPublicKey = credential.hostIdentityPublicKey,
                                 .hostFingerprint = hostFingerprint_,
                                 .deviceId = credential.deviceId});
}

} // namespace velmor
