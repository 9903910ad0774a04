#include "ffi/guards/media/running_digest.h"

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <new>

namespace velmor::core::ffi {
namespace {

void require(bool succeeded) {
    if (!succeeded)
        throw std::bad_alloc();
}

} // namespace

RunningDigest::RunningDigest() : context_(EVP_MD_CTX_new(), EVP_MD_CTX_free) {
    require(context_ && EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr) == 1);
}

void RunningDigest::update(ByteSpan bytes) {
    require(EVP_DigestUpdate(context_.get(), bytes.data(), bytes.size()) == 1);
}

Bytes RunningDigest::value() const {
    // Finishing spends a context, so a copy is finished.
    const RunningDigest copy;
    Bytes digest(SHA256_DIGEST_LENGTH);
    require(EVP_MD_CTX_copy_ex(copy.context_.get(), context_.get()) == 1 &&
            EVP_DigestFinal_ex(copy.context_.get(), digest.data(), nullptr) == 1);
    return digest;
}

} // namespace velmor::core::ffi
