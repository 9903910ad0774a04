#include "VelmorKit/Link/Identity/SecureEnclaveIdentityStore.h"
#include "VelmorPlatform/Files.h"
#include "support/ManualScheduler.h"
#include "support/TemporaryFolder.h"

#include <gmock/gmock.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>

#include <sys/stat.h>

namespace velmor {
namespace {

using Failure = SecureEnclaveSignerFailure;
using Store = SecureEnclaveIdentityStore;

/// Checks a raw signature with a standard P-256 verifier.
bool verifies(const Bytes& compressedKey, ByteSpan message, const Bytes& raw) {
    const std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(
        EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr), EVP_PKEY_CTX_free);
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME,
                                         const_cast<char*>("prime256v1"), 0),
        OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY,
                                          const_cast<std::uint8_t*>(compressedKey.data()),
                                          compressedKey.size()),
        OSSL_PARAM_construct_end()};
    EVP_PKEY* key = nullptr;
    EVP_PKEY_fromdata_init(context.get());
    if (EVP_PKEY_fromdata(context.get(), &key, EVP_PKEY_PUBLIC_KEY, params) != 1)
        return false;
    const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> owned(key, EVP_PKEY_free);

    ECDSA_SIG* signature = ECDSA_SIG_new();
    ECDSA_SIG_set0(signature, BN_bin2bn(raw.data(), 32, nullptr),
                   BN_bin2bn(raw.data() + 32, 32, nullptr));
    unsigned char* der = nullptr;
    const int size = i2d_ECDSA_SIG(signature, &der);
    ECDSA_SIG_free(signature);
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> verifier(EVP_MD_CTX_new(),
                                                                           EVP_MD_CTX_free);
    const bool valid =
        EVP_DigestVerifyInit(verifier.get(), nullptr, EVP_sha256(), nullptr, key) == 1 &&
        EVP_DigestVerify(verifier.get(), der, std::size_t(size), message.data(), message.size()) ==
            1;
    OPENSSL_free(der);
    return valid;
}

struct SoftwareStore {
    std::string metadataPath() const {
        return keychain.passwordPath(Store::defaultNamespace() + ".metadata",
                                     "persistent-client-identity");
    }
    std::string keyPath() const {
        return keychain.keyPath(bytesOf(Store::defaultNamespace() + ".signing-key"));
    }

    testing::TemporaryFolder folder;
    SoftwareKeychain keychain{folder.path()};
    std::shared_ptr<Store> store = Store::inSoftwareKeychain(folder.path());
};

TEST(ClientIdentity, TheDefaultStoreHasNoSecureEnclaveHere) {
    const auto store = Store::make();
    const auto none = store->loadIdentityNow();
    ASSERT_TRUE(none);
    EXPECT_FALSE(*none);
    EXPECT_EQ(store->loadOrCreateIdentityNow().error(), Failure::secureEnclaveUnavailable);
    EXPECT_EQ(store->publicKey().error(), Failure::keyNotFound);
    EXPECT_EQ(store->sign(bytesOf("x")).error(), Failure::keyNotFound);
}

TEST(ClientIdentity, MakesOneIdentityAndSignsWithIt) {
    SoftwareStore software;
    Store& store = *software.store;
    EXPECT_FALSE(*store.loadIdentityNow());
    EXPECT_EQ(store.publicKey().error(), Failure::keyNotFound);
    EXPECT_EQ(store.sign(bytesOf("x")).error(), Failure::keyNotFound);

    const auto made = store.loadOrCreateIdentityNow();
    ASSERT_TRUE(made);
    ASSERT_EQ(made->deviceID.size(), 16u);
    // A random UUID's bytes: version 4, and the variant of RFC 4122.
    EXPECT_EQ(made->deviceID[6] >> 4, 4);
    EXPECT_EQ(made->deviceID[8] >> 6, 2);
    ASSERT_EQ(made->publicKey.size(), 33u);
    EXPECT_TRUE(made->publicKey[0] == 2 || made->publicKey[0] == 3);
    EXPECT_EQ(store.loadOrCreateIdentityNow().value(), *made);
    EXPECT_EQ(store.loadIdentityNow().value(), std::optional(*made));
    EXPECT_EQ(store.publicKey().value(), made->publicKey);

    for (const std::string& path : {software.keyPath(), software.metadataPath()}) {
        struct stat info {};
        ASSERT_EQ(stat(path.c_str(), &info), 0) << path;
        EXPECT_EQ(info.st_mode & 0777, 0600u);
    }

    const auto signature = store.sign(bytesOf("the payload"));
    ASSERT_TRUE(signature);
    EXPECT_EQ(signature->size(), 64u);
    EXPECT_TRUE(verifies(made->publicKey, bytesOf("the payload"), *signature));
    EXPECT_FALSE(verifies(made->publicKey, bytesOf("another payload"), *signature));
}

TEST(ClientIdentity, RepairsABrokenIdentityOnlyWhenAskedToCreate) {
    struct Case {
        const char* name;
        std::function<void(SoftwareStore&)> breakIt;
        Failure loadFailure;
    };
    const auto rewriteMetadata = [](std::string deviceID, std::string publicKey) {
        return [=](SoftwareStore& software) {
            const std::string json =
                R"({"deviceID":")" + deviceID + R"(","publicKey":")" + publicKey + R"("})";
            ASSERT_TRUE(Files::writeAtomically(software.metadataPath(), json));
        };
    };
    const std::vector<Case> cases = {
        {"metadata deleted",
         [](SoftwareStore& software) { ASSERT_TRUE(Files::remove(software.metadataPath())); },
         Failure::keyInvalidated},
        {"key deleted",
         [](SoftwareStore& software) { ASSERT_TRUE(Files::remove(software.keyPath())); },
         Failure::keyNotFound},
        // 15 bytes.
        {"short device id",
         rewriteMetadata("AAAAAAAAAAAAAAAAAAAA", "AgAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"),
         Failure::keyInvalidated},
        {"another public key",
         rewriteMetadata("AAAAAAAAAAAAAAAAAAAAAA==",
                         "AgAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"),
         Failure::keyInvalidated},
    };
    for (const Case& broken : cases) {
        SCOPED_TRACE(broken.name);
        SoftwareStore software;
        const auto first = software.store->loadOrCreateIdentityNow();
        ASSERT_TRUE(first);
        broken.breakIt(software);
        EXPECT_EQ(software.store->loadIdentityNow().error(), broken.loadFailure);
        EXPECT_FALSE(software.store->sign(bytesOf("x")));
        const auto repaired = software.store->loadOrCreateIdentityNow();
        ASSERT_TRUE(repaired);
        EXPECT_NE(repaired->deviceID, first->deviceID);
        EXPECT_TRUE(software.store->sign(bytesOf("x")));
    }
}

TEST(ClientIdentity, LeavesMetadataThatIsNotJSONAlone) {
    SoftwareStore software;
    ASSERT_TRUE(software.store->loadOrCreateIdentityNow());
    ASSERT_TRUE(Files::writeAtomically(software.metadataPath(), "not json"));
    EXPECT_EQ(software.store->loadOrCreateIdentityNow().error(), Failure::keyInvalidated);
    EXPECT_EQ(*Files::read(software.metadataPath(), SIZE_MAX), "not json");
}

TEST(ClientIdentity, FailsEveryOperationWhileTheKeychainIsLocked) {
    struct Locked final : SigningKeyStore, PasswordStore {
        KeychainResult<std::shared_ptr<SigningKey>> find(ByteSpan) const override {
            return std::unexpected(KeychainStatus::interactionNotAllowed);
        }
        KeychainResult<std::shared_ptr<SigningKey>> create(ByteSpan) override {
            return std::unexpected(KeychainStatus::interactionNotAllowed);
        }
        KeychainResult<> remove(ByteSpan) override {
            return std::unexpected(KeychainStatus::interactionNotAllowed);
        }
        KeychainResult<Bytes> read(std::string_view, std::string_view) const override {
            return std::unexpected(KeychainStatus::interactionNotAllowed);
        }
        KeychainResult<> add(std::string_view, std::string_view, ByteSpan) override {
            return std::unexpected(KeychainStatus::interactionNotAllowed);
        }
        KeychainResult<> remove(std::string_view, std::string_view) override {
            return std::unexpected(KeychainStatus::interactionNotAllowed);
        }
    };
    const auto locked = std::make_shared<Locked>();
    const auto store = Store::withKeychain(locked, locked);
    EXPECT_EQ(store->loadIdentityNow().error(), Failure::interactionNotAllowed);
    EXPECT_EQ(store->loadOrCreateIdentityNow().error(), Failure::interactionNotAllowed);
    EXPECT_EQ(store->publicKey().error(), Failure::interactionNotAllowed);
    EXPECT_EQ(store->sign(bytesOf("x")).error(), Failure::interactionNotAllowed);
    EXPECT_EQ(store->removeIdentityForTesting().error(), Failure::interactionNotAllowed);
}

TEST(ClientIdentity, LoadsOffTheMainThreadAndATestStoreCleansUp) {
    testing::TemporaryFolder folder;
    testing::ManualScheduler scheduler;
    std::optional<Store::Result<PersistentClientIdentity>> made;
    {
        const auto store = Store::inSoftwareKeychain(folder.path(), Store::Backend::testKeychain);
        std::optional<Store::Result<std::optional<PersistentClientIdentity>>> loaded;
        const auto load = [&] {
            loaded.reset();
            store->loadIdentity(scheduler, [&](auto result) { loaded = std::move(result); });
            EXPECT_FALSE(loaded);
            scheduler.runUntilIdle();
        };
        load();
        ASSERT_TRUE(loaded && *loaded);
        EXPECT_FALSE(**loaded) << "loading makes nothing";
        EXPECT_TRUE(folder.files().empty());

        store->loadOrCreateIdentity(scheduler, [&](auto result) { made = std::move(result); });
        EXPECT_FALSE(made);
        scheduler.runUntilIdle();
        ASSERT_TRUE(made && *made);
        EXPECT_EQ(folder.files().size(), 2u);
        load();
        ASSERT_TRUE(loaded && *loaded && **loaded);
        EXPECT_EQ(***loaded, **made);
    }
    EXPECT_TRUE(folder.files().empty());
}

} // namespace
} // namespace velmor
