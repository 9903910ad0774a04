#pragma once

#include "VelmorKit/Link/Relay/WANTrickle.h"

#include <string_view>

/// What the far end hands to WebRTC, checked before WebRTC sees it. The WebRTC implementation
/// takes much on trust, and some descriptions and candidates that it does not expect abort the
/// process there, so only the shapes that a data channel needs pass. Each fails with `transport`.
namespace velmor::WANRemoteChecks {

/// An answer to `offer`: lines of the form "x=value" and nothing else, as many media sections as
/// the offer has, each "m=application <port> UDP/DTLS/SCTP webrtc-datachannel" with one "a=mid"
/// that is the mid of the offer's section in that place, and with candidates that pass
/// `checkCandidate`.
WANResult<> checkAnswer(std::string_view offer, std::string_view answer);

/// A candidate that is not the end marker, in the standard form: "candidate:", foundation,
/// component, "udp" or "tcp", priority, an IP address, port, "typ" and a type,
/// then pairs of names and values; a TCP candidate names its "tcptype". The address may not be a
/// loopback or unspecified one, of either IP version: those would name the phone itself.
WANResult<> checkCandidate(const WANTrickleCandidate& candidate);

} // namespace velmor::WANRemoteChecks
