#pragma once

#include "VelmorCoreFFI/Functions.h"
#include "VelmorPlatform/Bytes.h"
#include "VelmorPlatform/Variant.h"

#include <deque>
#include <map>

namespace velmor::testing {

/// The host's half of the session protocol over plaintext frames: it greets every transport, opens
/// a session, and hands it over to a candidate with barrier and commit. What it writes waits in
/// `outbox` until the test delivers it.
class SessionHost {
public:
    struct Written {
        std::uint64_t transport;
        Bytes bytes;
    };

    static HelloAck compatibleGreeting();

    HelloAck greeting = compatibleGreeting();
    /// Off: Hello is recorded but not answered.
    bool greets = true;
    /// Off: a commit is recorded but not confirmed.
    bool confirmsHandoffs = true;

    std::deque<Written> outbox;
    /// Every frame that the phone wrote, with its transport, oldest first.
    std::vector<std::pair<std::uint64_t, WireFrame>> received;

    /// Takes one frame that the phone wrote on a transport.
    void take(std::uint64_t transport, ByteSpan bytes);

    /// Queues a frame of the host's own.
    void write(std::uint64_t transport, FrameBody body);

    /// Queues a body on the transport that carries the session.
    void writeToSession(FrameBody body) { write(current_, std::move(body)); }

    std::uint64_t sessionTransport() const { return current_; }
    std::uint64_t generation() const { return generation_; }

    /// The bodies of one kind that the phone wrote.
    template <class Body>
    std::vector<Body> bodies() const {
        std::vector<Body> found;
        for (const auto& [transport, frame] : received) {
            if (const auto* body = std::get_if<Body>(&frame.body))
                found.push_back(*body);
        }
        return found;
    }

    /// The logical session that each transport joined, by its SessionOpen.
    std::map<std::uint64_t, Bytes> sessionOf;

    /// The sequence numbers that the phone used, in order.
    std::vector<std::uint64_t> sequences() const;

private:
    void open(std::uint64_t transport, const SessionOpen& wanted);
    void commit(std::uint64_t transport, const TransportCommit& commit);

    Bytes sessionId_;
    std::uint64_t generation_ = 0;
    std::uint64_t current_ = 0;
    std::optional<std::uint64_t> candidate_;
    std::uint64_t nextSeq_ = 1;
    int sessionsOpened_ = 0;
};

} // namespace velmor::testing
