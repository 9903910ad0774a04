#pragma once

#include "base/error.h"
#include "ffi/records.h"

namespace velmor::core::ffi {

/// Sixteen random bytes.
FfiResult<Bytes> generate_device_id();

/// The fingerprint of a compressed P-256 key as the host shows it, or `InvalidInput`.
FfiResult<std::string> identity_fingerprint(const Bytes& public_key);

/// The four words that both sides of this exchange show, or `InvalidInput`.
FfiResult<std::vector<std::string>> pairing_sas_words(const Bytes& host_identity,
                                                      const Bytes& client_identity,
                                                      const Bytes& host_ephemeral,
                                                      const Bytes& client_ephemeral,
                                                      const Bytes& pairing_id);

/// What may be shown of a scanned invitation. Its secret stays in the core.
FfiResult<ParsedPairingPayload> parse_pairing_payload(std::string_view encoded,
                                                      std::uint64_t now_unix_seconds);

/// The 14 upper-case characters of a typed code, or `InvalidManualPairingCode`.
FfiResult<std::string> parse_manual_pairing_code(std::string_view input);

} // namespace velmor::core::ffi
