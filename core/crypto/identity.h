#pragma once

#include "base/error.h"
#include "crypto/primitives/p256.h"
#include "crypto/random.h"

namespace velmor::core::crypto {

/// An ECDSA signature: r, then s, both in range.
class IdentitySignature {
public:
    /// Fails with `InvalidIdentitySignature`.
    static Result<IdentitySignature> from_bytes(ByteSpan bytes);

    const p256::Signature& bytes() const { return bytes_; }

    bool operator==(const IdentitySignature&) const = default;

private:
    friend class IdentityKey;
    explicit IdentitySignature(const p256::Signature& bytes) : bytes_(bytes) {}

    p256::Signature bytes_;
};

/// A point on P-256, in its compressed form of 33 bytes.
class IdentityPublicKey {
public:
    /// Fails with `InvalidIdentityPublicKey`, for the uncompressed form of a good key as well.
    static Result<IdentityPublicKey> from_bytes(ByteSpan bytes);

    const p256::CompressedPoint& bytes() const { return bytes_; }
    p256::UncompressedPoint uncompressed_sec1_bytes() const;

    /// Fails with `InvalidIdentitySignature` if the bytes are no signature at all, and with
    /// `SignatureVerificationFailed` if they are not this key's over `message`.
    Result<> verify(ByteSpan message, ByteSpan signature) const;

    bool operator==(const IdentityPublicKey&) const = default;

private:
    friend class IdentityKey;
    explicit IdentityPublicKey(const p256::CompressedPoint& bytes) : bytes_(bytes) {}

    p256::CompressedPoint bytes_;
};

template <class T>
using SignerResult = std::expected<T, SignerError>;

/// Whatever can act as an identity in a handshake. It may be used from any thread.
class IdentitySigner {
public:
    virtual ~IdentitySigner() = default;

    virtual SignerResult<IdentityPublicKey> public_key() const = 0;
    virtual SignerResult<IdentitySignature> sign(ByteSpan message) const = 0;
};

/// A private key as it is stored: the scalar, big-endian.
class IdentityKeyMaterial {
public:
    /// Takes 24 to 32 bytes (leading zeros may be left out) whose number is a valid scalar, or
    /// fails with `InvalidIdentityKeyMaterial`.
    static Result<IdentityKeyMaterial> from_bytes(SecretBytes bytes);

    ByteSpan bytes() const { return bytes_.bytes(); }

private:
    explicit IdentityKeyMaterial(SecretBytes bytes) : bytes_(std::move(bytes)) {}

    SecretBytes bytes_;
};

class IdentityKeyStore {
public:
    virtual ~IdentityKeyStore() = default;

    /// Gives nothing if no key has been stored yet.
    virtual Result<std::optional<IdentityKeyMaterial>> load() const = 0;
    virtual Result<> store(const IdentityKeyMaterial& material) const = 0;
};

/// The long-term key pair of a device or a host. As a signer it never fails.
class IdentityKey final : public IdentitySigner {
public:
    static Result<IdentityKey> generate(const RandomSource& random = system_random);
    static Result<std::optional<IdentityKey>> load_existing(const IdentityKeyStore& store);

    /// A new key is given out only once it has been stored.
    static Result<IdentityKey> load_or_generate(const IdentityKeyStore& store,
                                                const RandomSource& random = system_random);

    SignerResult<IdentityPublicKey> public_key() const override { return public_key_; }

    /// The same message always gives the same signature.
    SignerResult<IdentitySignature> sign(ByteSpan message) const override;

private:
    explicit IdentityKey(Key scalar);

    Key scalar_;
    IdentityPublicKey public_key_;
};

} // namespace velmor::core::crypto
