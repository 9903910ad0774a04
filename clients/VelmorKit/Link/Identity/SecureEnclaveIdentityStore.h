#pragma once

#include "VelmorKit/Link/Identity/IdentityKeychain.h"
#include "VelmorPlatform/Scheduler.h"

#include <mutex>

namespace velmor {

/// The client's long-lived signing identity as callers see it.
struct PersistentClientIdentity {
    /// Chosen when the identity was made.
    Bytes deviceID;
    /// The compressed P-256 public key, 33 bytes.
    Bytes publicKey;

    bool operator==(const PersistentClientIdentity&) const = default;
};

/// Why an operation of the identity store failed. Its position is its code in logs.
enum class SecureEnclaveSignerFailure {
    userCancelled,
    authenticationFailed,
    interactionNotAllowed,
    keyNotFound,
    keyInvalidated,
    secureEnclaveUnavailable,
    invalidPublicKey,
    invalidSignature,
    internalFailure,
};

/// The failure that a keychain status stands for.
SecureEnclaveSignerFailure signerError(int status);

/// Keeps one signing identity: a P-256 key that never leaves its key store, and a small item that
/// binds a random 16-byte device id to the key's public half. It makes the identity on first use,
/// checks it on every later one, and repairs a broken one only in `loadOrCreateIdentity`. One lock
/// serialises its work; two stores over one namespace are not coordinated. Safe on any thread.
class SecureEnclaveIdentityStore : public std::enable_shared_from_this<SecureEnclaveIdentityStore> {
public:
    enum class Backend {
        /// Keys made inside the secure element. None exists on this platform.
        secureEnclave,
        /// Keys in an ordinary keychain.
        simulatorKeychain,
        /// The same, and the identity is removed when the store goes.
        testKeychain,
    };

    template <class T>
    using Result = std::expected<T, SecureEnclaveSignerFailure>;

    /// The default store: the application's namespace, in the secure element.
    static std::shared_ptr<SecureEnclaveIdentityStore> make();

    /// A store whose keys are kept in software, in owner-only files of `folder`.
    static std::shared_ptr<SecureEnclaveIdentityStore>
    inSoftwareKeychain(std::string folder, Backend backend = Backend::simulatorKeychain,
                       std::string identityNamespace = defaultNamespace());

    /// A store over other key and password stores.
    static std::shared_ptr<SecureEnclaveIdentityStore>
    withKeychain(std::shared_ptr<SigningKeyStore> keys, std::shared_ptr<PasswordStore> passwords,
                 Backend backend = Backend::simulatorKeychain,
                 std::string identityNamespace = defaultNamespace());

    static std::string defaultNamespace();

    ~SecureEnclaveIdentityStore();

    /// Loads the identity, making or repairing it when it is absent or broken. Runs off the main
    /// thread.
    void loadOrCreateIdentity(Scheduler& scheduler,
                              Completion<Result<PersistentClientIdentity>> done);

    /// Loads the identity; nothing when none exists. Runs off the main thread.
    void loadIdentity(Scheduler& scheduler,
                      Completion<Result<std::optional<PersistentClientIdentity>>> done);

    /// The compressed public key.
    Result<Bytes> publicKey();

    /// An ECDSA P-256 signature over the SHA-256 of `payload`: r then s, 32 bytes each.
    Result<Bytes> sign(ByteSpan payload);

    /// Deletes both items.
    Result<void> removeIdentityForTesting();

    /// The same work as `loadOrCreateIdentity`, on the caller's thread.
    Result<PersistentClientIdentity> loadOrCreateIdentityNow();
    Result<std::optional<PersistentClientIdentity>> loadIdentityNow();

private:
    struct Metadata {
        Bytes deviceID;
        Bytes publicKey;
    };

    SecureEnclaveIdentityStore(std::string identityNamespace, Backend backend,
                               std::shared_ptr<SigningKeyStore> keys,
                               std::shared_ptr<PasswordStore> passwords);

    /// The key, then the metadata; either may be absent.
    struct Items {
        std::shared_ptr<SigningKey> key;
        std::optional<Metadata> metadata;
    };

    Result<std::shared_ptr<SigningKey>> loadPrivateKey() const;
    Result<Items> loadItems() const;
    Result<std::optional<Metadata>> loadMetadata() const;
    Result<PersistentClientIdentity> validatedIdentity(const SigningKey& key,
                                                       const Metadata& metadata) const;
    Result<std::optional<PersistentClientIdentity>> loadIdentityLocked();
    Result<PersistentClientIdentity> loadOrCreateIdentityLocked();
    Result<void> resetIdentityForExplicitRepair();
    Result<PersistentClientIdentity> createIdentity();

    std::mutex lock_;
    const Bytes keyTag_;
    const std::string metadataService_;
    const std::string metadataAccount_ = "persistent-client-identity";
    const Backend backend_;
    std::shared_ptr<SigningKeyStore> keys_;
    std::shared_ptr<PasswordStore> passwords_;
};

} // namespace velmor
