#include "VelmorPlatform/Linux/CodeIdentity.h"

#include "VelmorPlatform/Encoding.h"
#include "VelmorPlatform/FileDescriptor.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <array>
#include <memory>

namespace velmor::CodeIdentity {

std::optional<std::string> hash(const std::string& executable) {
    const FileDescriptor file(::open(executable.c_str(), O_RDONLY | O_CLOEXEC));
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                          EVP_MD_CTX_free);
    if (!file || !context || !EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr))
        return std::nullopt;

    // In pieces, since an executable may be larger than all the memory the application uses.
    std::array<char, 65536> chunk;
    while (const ssize_t count =
               TEMP_FAILURE_RETRY(::read(file.get(), chunk.data(), chunk.size()))) {
        if (count < 0 || !EVP_DigestUpdate(context.get(), chunk.data(), count))
            return std::nullopt;
    }
    Bytes digest(SHA256_DIGEST_LENGTH);
    if (!EVP_DigestFinal_ex(context.get(), digest.data(), nullptr))
        return std::nullopt;
    return Hex::encode(digest);
}

} // namespace velmor::CodeIdentity
