#include "crypto/primitives/digest.h"

#include "crypto/primitives/openssl.h"

#include <openssl/core_names.h>
#include <openssl/kdf.h>

namespace velmor::core::crypto {
namespace {

OSSL_PARAM octets(const char* name, ByteSpan bytes) {
    return OSSL_PARAM_construct_octet_string(name, const_cast<std::uint8_t*>(bytes.data()),
                                             bytes.size());
}

} // namespace

Digest sha256(std::initializer_list<ByteSpan> parts) {
    const Owned<EVP_MD_CTX, EVP_MD_CTX_free> context(must(EVP_MD_CTX_new()));
    must(EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr));
    for (const ByteSpan part : parts)
        must(EVP_DigestUpdate(context.get(), part.data(), part.size()));
    Digest digest;
    must(EVP_DigestFinal_ex(context.get(), digest.data(), nullptr));
    return digest;
}

Result<> hkdf_sha256(ByteSpan salt, ByteSpan key_material, ByteSpan info,
                     std::span<std::uint8_t> out) {
    static constexpr Digest default_salt{};
    const Owned<EVP_KDF, EVP_KDF_free> hkdf(must(EVP_KDF_fetch(nullptr, "HKDF", nullptr)));
    const Owned<EVP_KDF_CTX, EVP_KDF_CTX_free> context(must(EVP_KDF_CTX_new(hkdf.get())));
    char digest_name[] = "SHA256";
    const OSSL_PARAM parameters[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest_name, 0),
        octets(OSSL_KDF_PARAM_SALT, salt.empty() ? ByteSpan(default_salt) : salt),
        octets(OSSL_KDF_PARAM_KEY, key_material),
        octets(OSSL_KDF_PARAM_INFO, info),
        OSSL_PARAM_construct_end(),
    };
    if (!succeeded(EVP_KDF_derive(context.get(), out.data(), out.size(), parameters)))
        return fail(VelmorError::KeyDerivationFailed);
    return {};
}

} // namespace velmor::core::crypto
