#pragma once

#include <array>
#include <string_view>

/// The texts that keep each hash, key and signature of the protocol apart from every other. A host
/// must use the same bytes, the closing zero byte included where there is one.
namespace velmor::core::crypto::labels {

using namespace std::string_view_literals;

inline constexpr auto qr_checksum = "velmor-qr-checksum-v1\0"sv;
inline constexpr auto manual_checksum = "velmor-manual-checksum-v1\0"sv;
inline constexpr auto manual_credential = "velmor-manual-credential-v1\0"sv;

inline constexpr auto transcript = "velmor-pairing-transcript-v1\0"sv;
inline constexpr auto host_identity = "host-identity\0"sv;
inline constexpr auto client_identity = "client-identity\0"sv;
inline constexpr auto host_ephemeral = "host-ephemeral\0"sv;
inline constexpr auto client_ephemeral = "client-ephemeral\0"sv;
inline constexpr auto pairing_id = "pairing-id\0"sv;
inline constexpr auto session_keys = "velmor-channel-session-key-pair-v1"sv;

inline constexpr auto client_init = "velmor-channel-client-init-v1\0"sv;
inline constexpr auto pairing_proof = "velmor-pairing-secrets-proof-v1\0"sv;
inline constexpr auto response = "velmor-channel-handshake-response-v1\0"sv;
inline constexpr auto confirmation = "velmor-channel-handshake-confirmation-v1\0"sv;
inline constexpr auto record = "velmor-channel-record-v1\0"sv;

inline constexpr auto display = "velmor-notification-display-v1\0"sv;
inline constexpr auto display_key = "velmor-notification-display-key-v1\0"sv;

} // namespace velmor::core::crypto::labels

namespace velmor::core::crypto {

inline constexpr std::array<std::string_view, 16> SAS_ADJECTIVES{
    "amber", "brisk", "calm", "dusty", "eager",  "fuzzy", "gentle", "happy",
    "ivory", "jolly", "keen", "lucky", "mellow", "noble", "olive",  "proud"};

inline constexpr std::array<std::string_view, 16> SAS_NOUNS{
    "acorn", "bison", "cedar", "drum",  "elk",  "fern", "goat",  "heron",
    "iris",  "jade",  "kite",  "lemon", "moon", "nest", "otter", "pearl"};

} // namespace velmor::core::crypto
