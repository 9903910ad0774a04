#include "ffi/device_identity.h"

#include "base/utf8.h"
#include "crypto/device.h"
#include "crypto/identity_store.h"

namespace velmor::core::ffi {

FfiResult<std::shared_ptr<DeviceIdentity>>
DeviceIdentity::load_or_generate(const std::string& path) {
    // A binding that repaired the path would name another file, and so another identity: every
    // caller gets the same refusal, whatever its language does with strings.
    if (!is_valid_utf8(path))
        return std::unexpected(FfiError::IdentityStorage);
    auto key = crypto::IdentityKey::load_or_generate(crypto::FileIdentityKeyStore(path));
    if (!key)
        return std::unexpected(FfiError::IdentityStorage);
    return std::make_shared<DeviceIdentity>(std::move(*key));
}

Bytes DeviceIdentity::public_key() const {
    return crypto::to_bytes(key_.public_key()->bytes());
}

std::string DeviceIdentity::fingerprint() const {
    return crypto::IdentityFingerprint::from_identity(*key_.public_key()).to_string();
}

} // namespace velmor::core::ffi
