#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <system_error>

namespace velmor::core {

/// What an identity signer can report. The file-backed identity never fails.
enum class SignerError : std::uint8_t {
    UserCancelled,
    AuthenticationFailed,
    InteractionNotAllowed,
    KeyNotFound,
    KeyInvalidated,
    SecureEnclaveUnavailable,
    InvalidPublicKey,
    InvalidSignature,
    InternalFailure,
};

/// Everything that the core can refuse. It never crosses the exported interface; see `FfiError`.
struct VelmorError {
    enum Kind : std::uint8_t {
        InvalidIdentityKeyMaterial,
        InvalidIdentityPublicKey,
        InvalidDeviceId,
        InvalidIdentityFingerprint,
        InvalidIdentitySignature,
        SignatureVerificationFailed,
        SignerFailed,
        TranscriptMismatch,
        LowOrderPeerKey,
        KeyDerivationFailed,
        MalformedPairingPayload,
        PairingPayloadExpired,
        PairingPayloadEncodingFailed,
        InvalidDisplayKey,
        InvalidDisplayMetadata,
        DisplayContextTooLarge,
        MalformedDisplayContext,
        PairingProtocolMismatch,
        InvalidManualCode,
        SessionEncryptionFailed,
        SessionAuthenticationFailed,
        FrameReplay,
        FrameOutOfOrder,
        NonceExhausted,
        NotEstablished,
        ChannelClosed,
        MalformedFrame,
        FrameTooLarge,
        ChannelProtocolMismatch,
        UnexpectedHandshakeMessage,
        PeerIdentityMismatch,
        ReconnectNotPaired,
        DeviceRevoked,
        PairingProofFailed,
        PairingRejected,
        ControlQueueFull,
        FileQueueFull,
        RecordPayloadTooLarge,
        WireBodyBound,
        RandomnessFailed,
        IdentityFilePermissions,
        Io,
    };

    Kind kind;
    /// Of the protocol mismatches, `FrameReplay` and `FrameOutOfOrder`.
    std::uint64_t expected = 0;
    std::uint64_t received = 0;
    /// Of `FrameTooLarge` and `RecordPayloadTooLarge`, in bytes.
    std::size_t limit = 0;
    /// Of `WireBodyBound`: a static text that names the bound, never the value.
    std::string_view bound;
    /// Of `SignerFailed`.
    SignerError signer = SignerError::InternalFailure;
    /// Of `Io`.
    std::errc io{};

    bool operator==(const VelmorError&) const = default;
};

template <class T = void>
using Result = std::expected<T, VelmorError>;

inline std::unexpected<VelmorError> fail(const VelmorError& error) {
    return std::unexpected(error);
}

inline std::unexpected<VelmorError> fail(VelmorError::Kind kind) {
    return fail({.kind = kind});
}

/// The error of an exported operation. Only the case crosses the interface.
enum class FfiError : std::uint8_t {
    IdentityStorage,
    InvalidInput,
    InvalidPairingPayload,
    PairingPayloadExpired,
    InvalidManualPairingCode,
    Randomness,
    Channel,
    NotificationDisplay,
};

template <class T = void>
using FfiResult = std::expected<T, FfiError>;

/// How a failure is reported by an exported operation that has no reason to say otherwise.
FfiError to_ffi_error(const VelmorError& error);

std::string_view to_string(SignerError error);
std::string to_string(const VelmorError& error);
std::string_view to_string(FfiError error);

} // namespace velmor::core

/// Returns the error of a failed `std::expected` from the enclosing function.
#define VELMOR_TRY(expression)                                                                     \
    do {                                                                                           \
        if (auto&& tried_ = (expression); !tried_) [[unlikely]]                                    \
            return std::unexpected(tried_.error());                                                \
    } while (false)
