#include "VelmorKit/Link/Identity/IdentityKeychain.h"

#include "VelmorPlatform/Encoding.h"
#include "VelmorPlatform/Files.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

namespace velmor {
namespace {

constexpr std::size_t uncompressedPointSize = 65;
/// Far more than a key or a password of the identity takes; a longer file is a damaged one.
constexpr std::size_t mostItemBytes = 64 << 10;

struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using KeyHandle = std::unique_ptr<EVP_PKEY, KeyFree>;

std::unexpected<int> failure(int status) {
    return std::unexpected(status);
}

class SoftwareKey final : public SigningKey {
public:
    explicit SoftwareKey(KeyHandle key) : key_(std::move(key)) {}

    KeychainResult<Bytes> publicKeyX963() const override {
        Bytes point(uncompressedPointSize);
        std::size_t size = 0;
        if (EVP_PKEY_get_octet_string_param(key_.get(), OSSL_PKEY_PARAM_PUB_KEY, point.data(),
                                            point.size(), &size) != 1)
            return failure(KeychainStatus::invalidItemReference);
        point.resize(size);
        return point;
    }

    bool supportsMessageSigning() const override { return true; }

    KeychainResult<Bytes> signMessage(ByteSpan message) const override {
        const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                              EVP_MD_CTX_free);
        std::size_t size = 0;
        if (!context ||
            EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr, key_.get()) != 1 ||
            EVP_DigestSign(context.get(), nullptr, &size, message.data(), message.size()) != 1)
            return failure(KeychainStatus::invalidItemReference);
        Bytes signature(size);
        if (EVP_DigestSign(context.get(), signature.data(), &size, message.data(),
                           message.size()) != 1)
            return failure(KeychainStatus::invalidItemReference);
        signature.resize(size);
        return signature;
    }

private:
    KeyHandle key_;
};

KeychainResult<> fromFiles(const Files::Result<>& result) {
    if (result)
        return {};
    return failure(result.error() == std::errc::file_exists ? KeychainStatus::duplicateItem
                                                            : KeychainStatus::notAvailable);
}

} // namespace

std::string SoftwareKeychain::keyPath(ByteSpan tag) const {
    return Files::join(folder_, "key-" + Hex::encode(tag) + ".pem");
}

std::string SoftwareKeychain::passwordPath(std::string_view service,
                                           std::string_view account) const {
    return Files::join(folder_, "password-" + Hex::encode(bytesOf(service)) + "-" +
                                    Hex::encode(bytesOf(account)));
}

KeychainResult<std::shared_ptr<SigningKey>> SoftwareKeychain::find(ByteSpan tag) const {
    const std::string path = keyPath(tag);
    if (!Files::exists(path))
        return std::shared_ptr<SigningKey>();
    const auto pem = Files::read(path, mostItemBytes);
    if (!pem)
        return failure(pem.error() == Files::damaged ? KeychainStatus::unableToDecode
                                                     : KeychainStatus::notAvailable);
    const std::unique_ptr<BIO, decltype(&BIO_free)> input(
        BIO_new_mem_buf(pem->data(), int(pem->size())), BIO_free);
    KeyHandle key(input ? PEM_read_bio_PrivateKey(input.get(), nullptr, nullptr, nullptr)
                        : nullptr);
    if (!key || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_EC)
        return failure(KeychainStatus::unableToDecode);
    return std::make_shared<SoftwareKey>(std::move(key));
}

KeychainResult<std::shared_ptr<SigningKey>> SoftwareKeychain::create(ByteSpan tag) {
    KeyHandle key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    if (!key)
        return failure(KeychainStatus::notAvailable);
    const std::unique_ptr<BIO, decltype(&BIO_free)> output(BIO_new(BIO_s_mem()), BIO_free);
    if (!output || PEM_write_bio_PrivateKey(output.get(), key.get(), nullptr, nullptr, 0, nullptr,
                                            nullptr) != 1)
        return failure(KeychainStatus::notAvailable);
    char* data = nullptr;
    const long size = BIO_get_mem_data(output.get(), &data);
    if (const auto stored =
            fromFiles(Files::createAtomically(keyPath(tag), {data, std::size_t(size)}));
        !stored)
        return std::unexpected(stored.error());
    return std::make_shared<SoftwareKey>(std::move(key));
}

KeychainResult<> SoftwareKeychain::remove(ByteSpan tag) {
    return removeFile(keyPath(tag));
}

KeychainResult<Bytes> SoftwareKeychain::read(std::string_view service,
                                             std::string_view account) const {
    const std::string path = passwordPath(service, account);
    if (!Files::exists(path))
        return failure(KeychainStatus::itemNotFound);
    const auto content = Files::read(path, mostItemBytes);
    if (!content)
        return failure(KeychainStatus::notAvailable);
    return toBytes(*content);
}

KeychainResult<> SoftwareKeychain::add(std::string_view service, std::string_view account,
                                       ByteSpan data) {
    return fromFiles(Files::createAtomically(passwordPath(service, account), textOf(data)));
}

KeychainResult<> SoftwareKeychain::remove(std::string_view service, std::string_view account) {
    return removeFile(passwordPath(service, account));
}

KeychainResult<> SoftwareKeychain::removeFile(const std::string& path) {
    if (!Files::exists(path))
        return failure(KeychainStatus::itemNotFound);
    return fromFiles(Files::remove(path));
}

} // namespace velmor
