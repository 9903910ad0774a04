#include "VelmorKit/Link/Relay/WANSignalingSocket.h"

#include "VelmorKit/Link/Relay/WANSignalingMessage.h"
#include "VelmorPlatform/Lifetime.h"

namespace velmor {
namespace {

/// All that a whole exchange may bring: configuration, answer, 64 candidates and their end marker.
constexpr std::size_t mostUnreadMessages = 67;

} // namespace

WANSignalingSocket::WANSignalingSocket(Scheduler& scheduler, std::unique_ptr<WebSocket> socket)
    : scheduler_(scheduler), socket_(std::move(socket)), inbound_(scheduler, mostUnreadMessages) {}

void WANSignalingSocket::start(Completion<WANResult<>> done) {
    opened_ = std::move(done);
    if (cancelled_)
        return failOpening(WANFailure::Cancelled{});

    socket_->onOpen = [this] { notify(std::exchange(opened_, nullptr), WANResult<>()); };
    socket_->onMessage = [this](WebSocket::Message message) { handleMessage(std::move(message)); };
    socket_->onEnd = [this](const WebSocket::Ending& ending) {
        inbound_.finish(WANFailure::Platform{ending.reason});
        failOpening(WANFailure::Platform{ending.reason});
    };
    socket_->start();
}

WANResult<> WANSignalingSocket::send(ByteSpan message) {
    if (message.size() > WANSignalingMessage::largest)
        return wanFailure(WANDirectError::transport);
    if (cancelled_)
        return wanFailure(WANFailure::Cancelled{});
    if (!socket_->send(message))
        return wanFailure(WANFailure::Platform{"the socket is not open"});
    return {};
}

void WANSignalingSocket::cancel() {
    inbound_.abort(WANFailure::Cancelled{});
    shut();
}

void WANSignalingSocket::handleMessage(WebSocket::Message message) {
    if (!message.isBinary || message.data.size() > WANSignalingMessage::largest)
        inbound_.finish(WANDirectError::transport);
    else if (inbound_.yield(std::move(message.data)))
        return;
    // The stream has ended, so nothing reads what follows.
    shut();
}

void WANSignalingSocket::shut() {
    if (std::exchange(cancelled_, true))
        return;
    failOpening(WANFailure::Cancelled{});
    socket_->close(WebSocket::goingAway);
}

void WANSignalingSocket::failOpening(WANFailure failure) {
    if (!opened_)
        return;
    openingFailure_ =
        scheduler_.post([done = std::exchange(opened_, nullptr), failure = std::move(failure)] {
            done(wanFailure(failure));
        });
}

} // namespace velmor
