#pragma once

#include "VelmorPlatform/Bytes.h"

#include <expected>
#include <memory>
#include <optional>
#include <string>

namespace velmor {

/// The keychain's status codes that the client identity tells apart; 0 is success.
namespace KeychainStatus {
inline constexpr int success = 0;
inline constexpr int userCancelled = -128;
inline constexpr int authenticationFailed = -25293;
inline constexpr int interactionNotAllowed = -25308;
inline constexpr int itemNotFound = -25300;
inline constexpr int duplicateItem = -25299;
inline constexpr int invalidItemReference = -25304;
inline constexpr int unableToDecode = -26275;
inline constexpr int notAvailable = -25291;
inline constexpr int notImplemented = -4;
} // namespace KeychainStatus

template <class T = void>
using KeychainResult = std::expected<T, int>;

/// A P-256 private key held by a key store; its private half never leaves it.
class SigningKey {
public:
    virtual ~SigningKey() = default;

    /// The public key in its uncompressed form, 65 bytes.
    virtual KeychainResult<Bytes> publicKeyX963() const = 0;

    /// Whether the key can sign messages with ECDSA over SHA-256.
    virtual bool supportsMessageSigning() const = 0;

    /// An ECDSA signature over the SHA-256 of `message`, DER-encoded.
    virtual KeychainResult<Bytes> signMessage(ByteSpan message) const = 0;
};

/// Where the signing keys live, each under an application tag.
class SigningKeyStore {
public:
    virtual ~SigningKeyStore() = default;

    /// Nothing when no key has the tag.
    virtual KeychainResult<std::shared_ptr<SigningKey>> find(ByteSpan tag) const = 0;

    /// A new random key under the tag, kept for this device alone.
    virtual KeychainResult<std::shared_ptr<SigningKey>> create(ByteSpan tag) = 0;

    /// Fails with `itemNotFound` when no key has the tag.
    virtual KeychainResult<> remove(ByteSpan tag) = 0;
};

/// Generic passwords, by service and account, kept for this device alone.
class PasswordStore {
public:
    virtual ~PasswordStore() = default;

    /// Fails with `itemNotFound` when there is no such item.
    virtual KeychainResult<Bytes> read(std::string_view service,
                                       std::string_view account) const = 0;

    /// Fails with `duplicateItem` when the item exists.
    virtual KeychainResult<> add(std::string_view service, std::string_view account,
                                 ByteSpan data) = 0;

    /// Fails with `itemNotFound` when there is no such item.
    virtual KeychainResult<> remove(std::string_view service, std::string_view account) = 0;
};

/// A device without a secure element: it holds no keys and makes none.
class UnavailableSecureEnclave final : public SigningKeyStore, public PasswordStore {
public:
    KeychainResult<std::shared_ptr<SigningKey>> find(ByteSpan) const override {
        return std::shared_ptr<SigningKey>();
    }
    KeychainResult<std::shared_ptr<SigningKey>> create(ByteSpan) override {
        return std::unexpected(KeychainStatus::notAvailable);
    }
    KeychainResult<> remove(ByteSpan) override {
        return std::unexpected(KeychainStatus::itemNotFound);
    }
    KeychainResult<Bytes> read(std::string_view, std::string_view) const override {
        return std::unexpected(KeychainStatus::itemNotFound);
    }
    KeychainResult<> add(std::string_view, std::string_view, ByteSpan) override {
        return std::unexpected(KeychainStatus::notAvailable);
    }
    KeychainResult<> remove(std::string_view, std::string_view) override {
        return std::unexpected(KeychainStatus::itemNotFound);
    }
};

/// A keychain in a folder of owner-only files, with keys in software: for tests, and for a caller
/// that asks for it by name where no secure element exists.
class SoftwareKeychain final : public SigningKeyStore, public PasswordStore {
public:
    explicit SoftwareKeychain(std::string folder) : folder_(std::move(folder)) {}

    KeychainResult<std::shared_ptr<SigningKey>> find(ByteSpan tag) const override;
    KeychainResult<std::shared_ptr<SigningKey>> create(ByteSpan tag) override;
    KeychainResult<> remove(ByteSpan tag) override;

    KeychainResult<Bytes> read(std::string_view service, std::string_view account) const override;
    KeychainResult<> add(std::string_view service, std::string_view account,
                         ByteSpan data) override;
    KeychainResult<> remove(std::string_view service, std::string_view account) override;

    /// The files of one key and of one password.
    std::string keyPath(ByteSpan tag) const;
    std::string passwordPath(std::string_view service, std::string_view account) const;

private:
    KeychainResult<> removeFile(const std::string& path);

    std::string folder_;
};

} // namespace velmor
