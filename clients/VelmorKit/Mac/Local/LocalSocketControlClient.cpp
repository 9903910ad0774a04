#include "VelmorKit/Mac/Local/LocalSocketControlClient.h"

#include "VelmorCoreFFI/Errors.h"
#include "VelmorCoreFFI/Functions.h"
#include "VelmorPlatform/Files.h"
#include "VelmorPlatform/Lifetime.h"

namespace velmor {
namespace {

constexpr std::size_t headerLength = 4;

const LocalControlResult rejectedReply = LocalControlResult::OutcomeUnknown{.replyRejected = true};

LocalControlResult resultOf(LocalResponseBody body) {
    using Result = LocalControlResult;
    return match(
        body,
        [](LocalResponseBody::Status& reply) -> Result {
            return Result::Status{std::move(reply.snapshot), std::move(reply.devices),
                                  reply.enginesPending, reply.usagePending};
        },
        [](LocalResponseBody::PairOffer& reply) -> Result {
            return Result::PairOffer{std::move(reply.offer)};
        },
        [](LocalResponseBody::Outcome& reply) -> Result {
            return Result::Outcome{std::move(reply.op), std::move(reply.outcome)};
        },
        [](LocalResponseBody::Refused& reply) -> Result {
            return Result::Refused{reply.code, std::move(reply.message)};
        });
}

} // namespace

std::string LocalSocketControlClient::defaultSocketPath(std::string_view home) {
    return Files::join(home, ".local/state/velmor/control.sock");
}

LocalSocketControlClient::LocalSocketControlClient(Scheduler& scheduler,
                                                   UnixSocketFactory makeSocket,
                                                   std::string socketPath, Duration timeout)
    : scheduler_(scheduler), makeSocket_(std::move(makeSocket)), socketPath_(std::move(socketPath)),
      timeout_(timeout) {}

void LocalSocketControlClient::send(LocalRequestBody body, Completion<LocalControlResult> done) {
    const RequestID id = ++lastID_;
    auto frame = tryCore([&] { return encodeLocalRequest(id, body); });

    Exchange& exchange = exchanges_[id];
    exchange.done = std::move(done);
    exchange.deadline =
        scheduler_.after(frame ? timeout_ : Duration::zero(), [this, id] { finish(id); });
    if (!frame)
        return;

    exchange.socket = makeSocket_();
    exchange.socket->connect(socketPath_,
                             [this, id, frame = std::move(*frame)](std::error_code error) mutable {
                                 error ? finish(id) : writeRequest(id, std::move(frame));
                             });
}

void LocalSocketControlClient::writeRequest(RequestID id, Bytes frame) {
    exchanges_.at(id).socket->write(std::move(frame), [this, id](std::error_code error) {
        error ? finish(id) : readHeader(id);
    });
}

void LocalSocketControlClient::readHeader(RequestID id) {
    exchanges_.at(id).socket->read(headerLength, [this, id](UnixSocket::ReadResult header) {
        if (!header)
            return finish(id);
        const auto length = tryCore([&] { return localFrameLength(*header); });
        length ? readBody(id, *length) : finish(id, rejectedReply);
    });
}

void LocalSocketControlClient::readBody(RequestID id, std::size_t length) {
    exchanges_.at(id).socket->read(length, [this, id](UnixSocket::ReadResult payload) {
        if (!payload)
            return finish(id);
        auto response = tryCore([&] { return decodeLocalResponse(*payload); });
        if (response && response->inReplyTo == id)
            finish(id, resultOf(std::move(response->body)));
        else
            finish(id, rejectedReply);
    });
}

void LocalSocketControlClient::finish(RequestID id, LocalControlResult result) {
    // Dropping the exchange closes its socket and cancels its deadline, so it ends only once.
    auto done = std::move(exchanges_.extract(id).mapped().done);
    notify(std::move(done), std::move(result));
}

} // namespace velmor
