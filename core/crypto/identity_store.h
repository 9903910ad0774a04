#pragma once

#include "crypto/identity.h"

#include <string>

namespace velmor::core::crypto {

/// Keeps a private key as 32 plain bytes in a file that only its owner may touch. It takes no lock:
/// the caller must not create one identity from two places at once.
class FileIdentityKeyStore final : public IdentityKeyStore {
public:
    explicit FileIdentityKeyStore(std::string path) : path_(std::move(path)) {}

    /// Fails with `IdentityFilePermissions` if the group or others have any right to the file, with
    /// `InvalidIdentityKeyMaterial` when it holds no key or is no plain file, or with `Io`. It
    /// never waits for a pipe put in the file's place.
    Result<std::optional<IdentityKeyMaterial>> load() const override;

    /// Creates missing folders for the owner alone and replaces the file atomically and durably, or
    /// fails with `Io`.
    Result<> store(const IdentityKeyMaterial& material) const override;

private:
    std::string path_;
};

} // namespace velmor::core::crypto
