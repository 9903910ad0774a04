#include "base/error.h"

#include <fmt/core.h>

#include <utility>

namespace velmor::core {

FfiError to_ffi_error(const VelmorError& error) {
    switch (error.kind) {
    case VelmorError::MalformedPairingPayload:
    case VelmorError::PairingProtocolMismatch:
        return FfiError::InvalidPairingPayload;
    case VelmorError::PairingPayloadExpired:
        return FfiError::PairingPayloadExpired;
    case VelmorError::InvalidManualCode:
        return FfiError::InvalidManualPairingCode;
    case VelmorError::WireBodyBound:
        return FfiError::InvalidInput;
    case VelmorError::RandomnessFailed:
        return FfiError::Randomness;
    default:
        return FfiError::Channel;
    }
}

std::string_view to_string(SignerError error) {
    switch (error) {
    case SignerError::UserCancelled:
        return "identity signing was cancelled by the user";
    case SignerError::AuthenticationFailed:
        return "identity signer authentication failed";
    case SignerError::InteractionNotAllowed:
        return "identity signer interaction is not allowed";
    case SignerError::KeyNotFound:
        return "identity signing key was not found";
    case SignerError::KeyInvalidated:
        return "identity signing key was invalidated";
    case SignerError::SecureEnclaveUnavailable:
        return "Secure Enclave is unavailable";
    case SignerError::InvalidPublicKey:
        return "identity signer returned an invalid public key";
    case SignerError::InvalidSignature:
        return "identity signer returned an invalid signature";
    case SignerError::InternalFailure:
        return "identity signer failed internally";
    }
    std::unreachable();
}

std::string to_string(const VelmorError& error) {
    switch (error.kind) {
    case VelmorError::InvalidIdentityKeyMaterial:
        return "identity key material is invalid";
    case VelmorError::InvalidIdentityPublicKey:
        return "identity public key is invalid";
    case VelmorError::InvalidDeviceId:
        return "device ID is invalid";
    case VelmorError::InvalidIdentityFingerprint:
        return "identity fingerprint is invalid";
    case VelmorError::InvalidIdentitySignature:
        return "identity signature is invalid";
    case VelmorError::SignatureVerificationFailed:
        return "identity signature verification failed";
    case VelmorError::SignerFailed:
        return fmt::format("identity signer failed: {}", to_string(error.signer));
    case VelmorError::TranscriptMismatch:
        return "pairing transcript does not match the ephemeral key exchange";
    case VelmorError::LowOrderPeerKey:
        return "peer X25519 public key is low order";
    case VelmorError::KeyDerivationFailed:
        return "session key derivation failed";
    case VelmorError::MalformedPairingPayload:
        return "pairing payload is malformed";
    case VelmorError::PairingPayloadExpired:
        return "pairing payload has expired";
    case VelmorError::PairingPayloadEncodingFailed:
        return "pairing payload encoding failed";
    case VelmorError::InvalidDisplayKey:
        return "notification display key is invalid";
    case VelmorError::InvalidDisplayMetadata:
        return "notification display metadata is invalid";
    case VelmorError::DisplayContextTooLarge:
        return "notification display context exceeds its size limit";
    case VelmorError::MalformedDisplayContext:
        return "notification display context is malformed";
    case VelmorError::PairingProtocolMismatch:
        return fmt::format("pairing protocol mismatch: expected {}, received {}", error.expected,
                           error.received);
    case VelmorError::InvalidManualCode:
        return "manual pairing code or checksum is invalid";
    case VelmorError::SessionEncryptionFailed:
        return "session encryption failed";
    case VelmorError::SessionAuthenticationFailed:
        return "session authentication failed";
    case VelmorError::FrameReplay:
        return fmt::format("session frame replay: expected {}, received {}", error.expected,
                           error.received);
    case VelmorError::FrameOutOfOrder:
        return fmt::format("session frame out of order: expected {}, received {}", error.expected,
                           error.received);
    case VelmorError::NonceExhausted:
        return "session nonce space exhausted";
    case VelmorError::NotEstablished:
        return "channel is not established";
    case VelmorError::ChannelClosed:
        return "channel is closed";
    case VelmorError::MalformedFrame:
        return "channel frame is malformed";
    case VelmorError::FrameTooLarge:
        return fmt::format("channel frame exceeded {} bytes", error.limit);
    case VelmorError::ChannelProtocolMismatch:
        return fmt::format("channel protocol mismatch: expected {}, received {}", error.expected,
                           error.received);
    case VelmorError::UnexpectedHandshakeMessage:
        return "unexpected message for the current channel handshake state";
    case VelmorError::PeerIdentityMismatch:
        return "peer identity did not match the paired identity";
    case VelmorError::ReconnectNotPaired:
        return "reconnect identity is not paired";
    case VelmorError::DeviceRevoked:
        return "paired device is revoked";
    case VelmorError::PairingProofFailed:
        return "pairing secret proof failed";
    case VelmorError::PairingRejected:
        return "pairing was rejected";
    case VelmorError::ControlQueueFull:
        return "control channel queue is full";
    case VelmorError::FileQueueFull:
        return "file channel queue is full";
    case VelmorError::RecordPayloadTooLarge:
        return fmt::format("channel record payload exceeded {} bytes", error.limit);
    case VelmorError::WireBodyBound:
        return fmt::format("wire body failed its {} bound", error.bound);
    case VelmorError::RandomnessFailed:
        return "secure random generation failed";
    case VelmorError::IdentityFilePermissions:
        return "identity key file permissions must be 0600";
    case VelmorError::Io:
        return "I/O operation failed";
    }
    std::unreachable();
}

std::string_view to_string(FfiError error) {
    switch (error) {
    case FfiError::IdentityStorage:
        return "identity storage failed";
    case FfiError::InvalidInput:
        return "invalid input";
    case FfiError::InvalidPairingPayload:
        return "pairing payload is invalid";
    case FfiError::PairingPayloadExpired:
        return "pairing payload has expired";
    case FfiError::InvalidManualPairingCode:
        return "manual pairing code is invalid";
    case FfiError::Randomness:
        return "secure random generation failed";
    case FfiError::Channel:
        return "secure channel failed";
    case FfiError::NotificationDisplay:
        return "notification display context cannot be opened";
    }
    std::unreachable();
}

} // namespace velmor::core
