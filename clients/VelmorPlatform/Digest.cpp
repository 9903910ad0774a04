#include "VelmorPlatform/Digest.h"

#include <openssl/sha.h>

#include <new>

namespace velmor {

Bytes sha256(ByteSpan bytes) {
    Bytes digest(SHA256_DIGEST_LENGTH);
    if (!SHA256(bytes.data(), bytes.size(), digest.data()))
        throw std::bad_alloc();
    return digest;
}

} // namespace velmor
