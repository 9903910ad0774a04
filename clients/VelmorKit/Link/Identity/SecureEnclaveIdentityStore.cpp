#include "VelmorKit/Link/Identity/SecureEnclaveIdentityStore.h"

#include "VelmorKit/Common/AppLog.h"
#include "VelmorPlatform/Encoding.h"
#include "VelmorPlatform/Random.h"

#include <nlohmann/json.hpp>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

namespace velmor {
namespace {

using Failure = SecureEnclaveSignerFailure;
constexpr std::string_view failureDomain = "VelmorKit.SecureEnclaveSignerFailure";
constexpr std::size_t deviceIDSize = 16;
constexpr std::size_t coordinateSize = 32;

std::unexpected<Failure> fail(Failure failure) {
    return std::unexpected(failure);
}

/// Logs a failure once, with its domain and code, and passes it on.
template <class T>
T logged(std::string_view event, T result) {
    if (!result)
        AppLog::pairing.error("{} error_domain={} error_code={}", event, failureDomain,
                              static_cast<long>(result.error()));
    return result;
}

/// Parses an uncompressed P-256 point and gives its compressed form.
std::optional<Bytes> compressed(const Bytes& point) {
    if (point.size() != 1 + 2 * coordinateSize || point[0] != 0x04)
        return std::nullopt;
    const std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(
        EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr), EVP_PKEY_CTX_free);
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME,
                                         const_cast<char*>("prime256v1"), 0),
        OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY,
                                          const_cast<std::uint8_t*>(point.data()), point.size()),
        OSSL_PARAM_construct_end()};
    EVP_PKEY* key = nullptr;
    if (!context || EVP_PKEY_fromdata_init(context.get()) != 1 ||
        EVP_PKEY_fromdata(context.get(), &key, EVP_PKEY_PUBLIC_KEY, params) != 1)
        return std::nullopt;
    EVP_PKEY_free(key);
    Bytes result{std::uint8_t(0x02 | (point.back() & 1))};
    result.insert(result.end(), point.begin() + 1, point.begin() + 1 + coordinateSize);
    return result;
}

/// The 16 bytes of a random (version 4) UUID, in its byte order.
Bytes randomUUIDBytes() {
    Bytes bytes = randomBytes(deviceIDSize);
    bytes[6] = std::uint8_t((bytes[6] & 0x0f) | 0x40);
    bytes[8] = std::uint8_t((bytes[8] & 0x3f) | 0x80);
    return bytes;
}

std::optional<Bytes> rawSignature(const Bytes& der) {
    const std::uint8_t* cursor = der.data();
    const std::unique_ptr<ECDSA_SIG, decltype(&ECDSA_SIG_free)> signature(
        d2i_ECDSA_SIG(nullptr, &cursor, long(der.size())), ECDSA_SIG_free);
    if (!signature || cursor != der.data() + der.size())
        return std::nullopt;
    Bytes raw(2 * coordinateSize);
    if (BN_bn2binpad(ECDSA_SIG_get0_r(signature.get()), raw.data(), coordinateSize) < 0 ||
        BN_bn2binpad(ECDSA_SIG_get0_s(signature.get()), raw.data() + coordinateSize,
                     coordinateSize) < 0)
        return std::nullopt;
    return raw;
}

} // namespace

SecureEnclaveSignerFailure signerError(int status) {
    switch (status) {
    case KeychainStatus::userCancelled:
        return Failure::userCancelled;
    case KeychainStatus::authenticationFailed:
        return Failure::authenticationFailed;
    case KeychainStatus::interactionNotAllowed:
        return Failure::interactionNotAllowed;
    case KeychainStatus::itemNotFound:
        return Failure::keyNotFound;
    case KeychainStatus::invalidItemReference:
    case KeychainStatus::unableToDecode:
        return Failure::keyInvalidated;
    case KeychainStatus::notAvailable:
    case KeychainStatus::notImplemented:
        return Failure::secureEnclaveUnavailable;
    default:
        return Failure::internalFailure;
    }
}

std::string SecureEnclaveIdentityStore::defaultNamespace() {
    return VELMOR_REVERSE_DNS ".client-identity.v1";
}

std::shared_ptr<SecureEnclaveIdentityStore> SecureEnclaveIdentityStore::make() {
    const auto enclave = std::make_shared<UnavailableSecureEnclave>();
    return std::shared_ptr<SecureEnclaveIdentityStore>(new SecureEnclaveIdentityStore(
        defaultNamespace(), Backend::secureEnclave, enclave, enclave));
}

std::shared_ptr<SecureEnclaveIdentityStore>
SecureEnclaveIdentityStore::inSoftwareKeychain(std::string folder, Backend backend,
                                               std::string identityNamespace) {
    const auto keychain = std::make_shared<SoftwareKeychain>(std::move(folder));
    return std::shared_ptr<SecureEnclaveIdentityStore>(
        new SecureEnclaveIdentityStore(std::move(identityNamespace), backend, keychain, keychain));
}

std::shared_ptr<SecureEnclaveIdentityStore>
SecureEnclaveIdentityStore::withKeychain(std::shared_ptr<SigningKeyStore> keys,
                                         std::shared_ptr<PasswordStore> passwords, Backend backend,
                                         std::string identityNamespace) {
    return std::shared_ptr<SecureEnclaveIdentityStore>(new SecureEnclaveIdentityStore(
        std::move(identityNamespace), backend, std::move(keys), std::move(passwords)));
}

SecureEnclaveIdentityStore::SecureEnclaveIdentityStore(std::string identityNamespace,
                                                       Backend backend,
                                                       std::shared_ptr<SigningKeyStore> keys,
                                                       std::shared_ptr<PasswordStore> passwords)
    : keyTag_(toBytes(identityNamespace + ".signing-key")),
      metadataService_(identityNamespace + ".metadata"), backend_(backend), keys_(std::move(keys)),
      passwords_(std::move(passwords)) {}

SecureEnclaveIdentityStore::~SecureEnclaveIdentityStore() {
    if (backend_ == Backend::testKeychain)
        std::ignore = removeIdentityForTesting();
}

void SecureEnclaveIdentityStore::loadOrCreateIdentity(
    Scheduler& scheduler, Completion<Result<PersistentClientIdentity>> done) {
    scheduler
        .offload([store = shared_from_this()] { return store->loadOrCreateIdentityNow(); },
                 std::move(done))
        .detach();
}

void SecureEnclaveIdentityStore::loadIdentity(
    Scheduler& scheduler, Completion<Result<std::optional<PersistentClientIdentity>>> done) {
    scheduler
        .offload([store = shared_from_this()] { return store->loadIdentityNow(); }, std::move(done))
        .detach();
}

SecureEnclaveIdentityStore::Result<PersistentClientIdentity>
SecureEnclaveIdentityStore::loadOrCreateIdentityNow() {
    AppLog::pairing.debug("client_identity_load_or_create_started");
    const std::lock_guard guard(lock_);
    auto result = logged("client_identity_load_or_create_failed", loadOrCreateIdentityLocked());
    if (result)
        AppLog::pairing.debug("client_identity_load_or_create_succeeded");
    return result;
}

SecureEnclaveIdentityStore::Result<std::optional<PersistentClientIdentity>>
SecureEnclaveIdentityStore::loadIdentityNow() {
    AppLog::pairing.debug("client_identity_load_started");
    const std::lock_guard guard(lock_);
    auto result = logged("client_identity_load_failed", loadIdentityLocked());
    if (result)
        AppLog::pairing.debug("client_identity_load_succeeded found={}", result->has_value());
    return result;
}

SecureEnclaveIdentityStore::Result<Bytes> SecureEnclaveIdentityStore::publicKey() {
    AppLog::pairing.debug("client_identity_public_key_started");
    const std::lock_guard guard(lock_);
    const auto publicKeyOnce = [&]() -> Result<Bytes> {
        const auto identity = loadIdentityLocked();
        if (!identity)
            return std::unexpected(identity.error());
        if (!*identity)
            return fail(Failure::keyNotFound);
        return (*identity)->publicKey;
    };
    auto result = logged("client_identity_public_key_failed", publicKeyOnce());
    if (result)
        AppLog::pairing.debug("client_identity_public_key_succeeded");
    return result;
}

SecureEnclaveIdentityStore::Result<Bytes> SecureEnclaveIdentityStore::sign(ByteSpan payload) {
    AppLog::pairing.debug("client_identity_sign_started bytes={}", payload.size());
    const std::lock_guard guard(lock_);
    const auto signOnce = [&]() -> Result<Bytes> {
        const auto metadata = loadMetadata();
        if (!metadata)
            return std::unexpected(metadata.error());
        if (!*metadata)
            return fail(Failure::keyNotFound);
        const auto key = loadPrivateKey();
        if (!key)
            return std::unexpected(key.error());
        if (!*key)
            return fail(Failure::keyNotFound);
        if (const auto valid = validatedIdentity(**key, **metadata); !valid)
            return std::unexpected(valid.error());
        if (!(*key)->supportsMessageSigning())
            return fail(Failure::internalFailure);
        const auto der = (*key)->signMessage(payload);
        if (!der)
            return fail(signerError(der.error()));
        const auto raw = rawSignature(*der);
        if (!raw)
            return fail(Failure::invalidSignature);
        return *raw;
    };
    auto result = logged("client_identity_sign_failed", signOnce());
    if (result)
        AppLog::pairing.debug("client_identity_sign_succeeded");
    return result;
}

SecureEnclaveIdentityStore::Result<void> SecureEnclaveIdentityStore::removeIdentityForTesting() {
    const std::lock_guard guard(lock_);
    return resetIdentityForExplicitRepair();
}

SecureEnclaveIdentityStore::Result<std::shared_ptr<SigningKey>>
SecureEnclaveIdentityStore::loadPrivateKey() const {
    const auto key = keys_->find(keyTag_);
    if (!key)
        return fail(signerError(key.error()));
    return *key;
}

SecureEnclaveIdentityStore::Result<std::optional<SecureEnclaveIdentityStore::Metadata>>
SecureEnclaveIdentityStore::loadMetadata() const {
    const auto data = passwords_->read(metadataService_, metadataAccount_);
    if (!data) {
        if (data.error() == KeychainStatus::itemNotFound)
            return std::nullopt;
        return fail(signerError(data.error()));
    }
    const auto json = nlohmann::json::parse(data->begin(), data->end(), nullptr, false);
    if (!json.is_object() || !json.contains("deviceID") || !json.contains("publicKey") ||
        !json["deviceID"].is_string() || !json["publicKey"].is_string())
        return fail(Failure::keyInvalidated);
    const auto deviceID = Base64::decode(json["deviceID"].get<std::string>());
    const auto publicKey = Base64::decode(json["publicKey"].get<std::string>());
    if (!deviceID || !publicKey)
        return fail(Failure::keyInvalidated);
    return Metadata{*deviceID, *publicKey};
}

SecureEnclaveIdentityStore::Result<SecureEnclaveIdentityStore::Items>
SecureEnclaveIdentityStore::loadItems() const {
    auto key = loadPrivateKey();
    if (!key)
        return std::unexpected(key.error());
    auto metadata = loadMetadata();
    if (!metadata)
        return std::unexpected(metadata.error());
    return Items{std::move(*key), std::move(*metadata)};
}

SecureEnclaveIdentityStore::Result<PersistentClientIdentity>
SecureEnclaveIdentityStore::validatedIdentity(const SigningKey& key,
                                              const Metadata& metadata) const {
    if (metadata.deviceID.size() != deviceIDSize)
        return fail(Failure::keyInvalidated);
    const auto point = key.publicKeyX963();
    if (!point)
        return fail(signerError(point.error()));
    const auto publicKey = compressed(*point);
    if (!publicKey)
        return fail(Failure::invalidPublicKey);
    if (*publicKey != metadata.publicKey)
        return fail(Failure::keyInvalidated);
    return PersistentClientIdentity{metadata.deviceID, *publicKey};
}

SecureEnclaveIdentityStore::Result<std::optional<PersistentClientIdentity>>
SecureEnclaveIdentityStore::loadIdentityLocked() {
    const auto items = loadItems();
    if (!items)
        return std::unexpected(items.error());
    const auto& [key, metadata] = *items;
    if (!key && !metadata)
        return std::nullopt;
    if (!metadata)
        return fail(Failure::keyInvalidated);
    if (!key)
        return fail(Failure::keyNotFound);
    return validatedIdentity(*key, *metadata);
}

SecureEnclaveIdentityStore::Result<PersistentClientIdentity>
SecureEnclaveIdentityStore::loadOrCreateIdentityLocked() {
    const auto items = loadItems();
    if (!items)
        return std::unexpected(items.error());
    const auto& [key, metadata] = *items;
    if (key && metadata) {
        auto valid = validatedIdentity(*key, *metadata);
        if (valid || (valid.error() != Failure::keyInvalidated &&
                      valid.error() != Failure::invalidPublicKey))
            return valid;
    }
    if (key || metadata) {
        if (const auto reset = resetIdentityForExplicitRepair(); !reset)
            return std::unexpected(reset.error());
    }
    return createIdentity();
}

SecureEnclaveIdentityStore::Result<void>
SecureEnclaveIdentityStore::resetIdentityForExplicitRepair() {
    const auto done = [](const KeychainResult<>& result) {
        return result || result.error() == KeychainStatus::itemNotFound;
    };
    if (const auto removed = passwords_->remove(metadataService_, metadataAccount_); !done(removed))
        return fail(signerError(removed.error()));
    if (const auto removed = keys_->remove(keyTag_); !done(removed))
        return fail(signerError(removed.error()));
    return {};
}

SecureEnclaveIdentityStore::Result<PersistentClientIdentity>
SecureEnclaveIdentityStore::createIdentity() {
    const auto key = keys_->create(keyTag_);
    if (!key)
        return fail(signerError(key.error()));
    const auto abandon = [&](Failure failure) {
        std::ignore = keys_->remove(keyTag_);
        return fail(failure);
    };
    const auto point = (*key)->publicKeyX963();
    if (!point)
        return abandon(signerError(point.error()));
    const auto publicKey = compressed(*point);
    if (!publicKey)
        return abandon(Failure::invalidPublicKey);

    const Bytes deviceID = randomUUIDBytes();
    const nlohmann::json metadata = {{"deviceID", Base64::encode(deviceID)},
                                     {"publicKey", Base64::encode(*publicKey)}};
    if (const auto stored =
            passwords_->add(metadataService_, metadataAccount_, bytesOf(metadata.dump()));
        !stored)
        return abandon(signerError(stored.error()));
    return PersistentClientIdentity{deviceID, *publicKey};
}

} // namespace velmor
