#pragma once

#include "VelmorKit/Link/Relay/WANFailure.h"

#include <cstdint>
#include <deque>
#include <optional>

namespace velmor {

/// One ICE candidate on its way through signaling or, without a text, the end of the candidates.
struct WANTrickleCandidate {
    std::optional<std::string> candidate;
    std::optional<std::string> sdpMid;
    std::optional<std::uint16_t> sdpMLineIndex;

    bool isEndMarker() const { return !candidate; }

    /// Fails with `transport` when the mid exceeds 256 bytes, or when the text exceeds 4,096 bytes
    /// or does not start with "candidate:".
    WANResult<> validate() const;

    bool operator==(const WANTrickleCandidate&) const = default;
};

/// What one direction of one connect may trickle: 64 candidates and 64 KiB of their texts.
class WANTrickleBudget {
public:
    /// Charges a valid candidate. It fails with `transport`, and changes nothing, for an invalid
    /// one, beyond either limit, and for anything after the end marker.
    WANResult<> accept(const WANTrickleCandidate& candidate);

private:
    std::size_t count_ = 0;
    std::size_t bytes_ = 0;
    bool ended_ = false;
};

/// The local candidates that wait to be sent.
class WANTrickleMailbox {
public:
    /// False when the budget refuses the candidate or the mailbox was cancelled.
    bool yield(WANTrickleCandidate candidate);

    /// Takes the oldest candidate, if one waits.
    std::optional<WANTrickleCandidate> next();

    /// Drops what waits and refuses whatever comes.
    void cancel();

private:
    WANTrickleBudget budget_;
    std::deque<WANTrickleCandidate> values_;
    bool cancelled_ = false;
};

} // namespace velmor
