#pragma once

#include "crypto/identity.h"

#include <memory>

namespace velmor::core::ffi {

/// The device's long-term key. It never changes, so any number of channels and threads share it.
class DeviceIdentity {
public:
    /// Stores a new identity first when `path` holds none. A path that is not UTF-8 is refused
    /// before any file is touched. Every failure is `IdentityStorage`.
    static FfiResult<std::shared_ptr<DeviceIdentity>> load_or_generate(const std::string& path);

    explicit DeviceIdentity(crypto::IdentityKey key) : key_(std::move(key)) {}

    Bytes public_key() const;
    std::string fingerprint() const;

    const crypto::IdentitySigner& signer() const { return key_; }

private:
    crypto::IdentityKey key_;
};

} // namespace velmor::core::ffi
