#pragma once

#include "VelmorKit/Link/Relay/WANIceConfiguration.h"
#include "VelmorKit/Link/Relay/WANTrickle.h"
#include "VelmorPlatform/Bytes.h"

/// The messages of relay signaling: one kind byte, then the payload. A decoder fails with
/// `transport` for a message of another kind or beyond its size, and with `Decoding` for JSON of
/// another shape.
namespace velmor::WANSignalingMessage {

enum class Kind : std::uint8_t { hello = 1, offer, iceConfiguration, answer, trickleCandidate };

/// Sizes count the kind byte.
inline constexpr std::size_t largest = 65'536;
inline constexpr std::size_t largestCandidate = 8192;

bool hasKind(ByteSpan message, Kind kind);

Bytes encode(Kind kind, ByteSpan payload);
Bytes encodeConfiguration(const WANIceConfiguration& configuration);
Bytes encodeCandidate(const WANTrickleCandidate& candidate);

WANResult<WANIceConfiguration> decodeConfiguration(ByteSpan message);

/// The answer's SDP, which must be UTF-8 and not empty.
WANResult<std::string> decodeAnswer(ByteSpan message);

/// Decodes a candidate and charges it to the budget of its direction. An object without the key
/// "candidate" fails with `transport`.
WANResult<WANTrickleCandidate> decodeCandidate(ByteSpan message, WANTrickleBudget& budget);

} // namespace velmor::WANSignalingMessage
