#pragma once

#include <openssl/err.h>
#include <openssl/evp.h>

#include <memory>
#include <stdexcept>

namespace velmor::core::crypto {

template <auto Free>
struct FreeWith {
    void operator()(auto* object) const { Free(object); }
};

/// Owns an object of a C library, given the function that frees it.
template <class T, auto Free>
using Owned = std::unique_ptr<T, FreeWith<Free>>;

using OwnedKey = Owned<EVP_PKEY, EVP_PKEY_free>;
using OwnedKeyContext = Owned<EVP_PKEY_CTX, EVP_PKEY_CTX_free>;

/// For calls that no input can fail: only a lack of memory or a broken library does.
template <class T>
T must(T outcome) {
    if (!outcome) [[unlikely]]
        throw std::runtime_error("the cryptographic library failed");
    return outcome;
}

/// For calls that bad input can fail. OpenSSL keeps the reason in a queue that everything else on
/// the thread shares, where it would be mistaken for a failure of the next TLS call.
inline bool succeeded(int outcome) {
    if (outcome != 1) [[unlikely]]
        ERR_clear_error();
    return outcome == 1;
}

} // namespace velmor::core::crypto
