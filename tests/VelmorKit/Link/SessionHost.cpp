#include "SessionHost.h"

namespace velmor::testing {

HelloAck SessionHost::compatibleGreeting() {
    Peer peer{.verifiedHostname = "studio.local"};
    return {.version = 10,
            .host = Host{.peer = peer},
            .terminalHistorySupported = true,
            .harnessSwitchSupported = true,
            .daemonVersion = "1.0.0",
            .supportedProtocolMin = 10,
            .supportedProtocolMax = 10,
            .decisionRelaySupported = true,
            .foregroundResumeBarrierSupported = true,
            .unpairDeviceSupported = true};
}

void SessionHost::take(std::uint64_t transport, ByteSpan bytes) {
    // A frame outside the host's bounds is refused without an answer.
    const auto decoded = tryCore([&] { return decodeFrame(bytes); });
    if (!decoded)
        return;
    const WireFrame& frame = *decoded;
    received.emplace_back(transport, frame);
    if (holds<Hello>(frame.body) && greets)
        write(transport, greeting);
    else if (const auto* wanted = std::get_if<SessionOpen>(&frame.body))
        open(transport, *wanted);
    else if (const auto* commitment = std::get_if<TransportCommit>(&frame.body))
        commit(transport, *commitment);
}

void SessionHost::write(std::uint64_t transport, FrameBody body) {
    outbox.push_back({transport, encodeFrame({nextSeq_++, std::move(body)})});
}

std::vector<std::uint64_t> SessionHost::sequences() const {
    std::vector<std::uint64_t> numbers;
    for (const auto& [transport, frame] : received)
        numbers.push_back(frame.seq);
    return numbers;
}

void SessionHost::open(std::uint64_t transport, const SessionOpen& wanted) {
    if (wanted.logicalSessionId.empty()) {
        sessionId_ = Bytes(32);
        const std::uint64_t number = ++sessionsOpened_;
        for (int byte = 0; byte < 8; ++byte)
            sessionId_[byte] = std::uint8_t(number >> (8 * byte));
        generation_ = 1;
        current_ = transport;
        candidate_.reset();
        sessionOf[transport] = sessionId_;
        write(transport, SessionReady{sessionId_, generation_, false});
        return;
    }
    if (wanted.logicalSessionId != sessionId_ || wanted.previousGeneration != generation_ ||
        candidate_)
        return;
    candidate_ = transport;
    sessionOf[transport] = sessionId_;
    write(current_, TransportBarrier{sessionId_, generation_, generation_ + 1});
}

void SessionHost::commit(std::uint64_t transport, const TransportCommit& commitment) {
    if (transport != candidate_ || !confirmsHandoffs ||
        commitment != TransportCommit{sessionId_, generation_ + 1})
        return;
    current_ = transport;
    candidate_.reset();
    ++generation_;
    write(transport, SessionReady{sessionId_, generation_, true});
}

} // namespace velmor::testing
