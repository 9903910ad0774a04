#pragma once

#include "VelmorPlatform/Bytes.h"

#include <mutex>
#include <optional>
#include <set>
#include <string>

namespace velmor {

/// Holds the pictures of hosts' machines, by the host's fingerprint. Safe on any thread.
class HostPictureCaching {
public:
    virtual ~HostPictureCaching() = default;

    virtual std::optional<Bytes> picture(std::string_view hostId) const = 0;

    /// The SHA-256 digest of the picture held.
    virtual std::optional<Bytes> cachedImageHash(std::string_view hostId) const = 0;

    /// False when the picture is too large, has another digest or can't be written.
    virtual bool store(ByteSpan png, ByteSpan expectedSha256, std::string_view hostId) = 0;

    virtual void delete_(std::string_view hostId) = 0;
    virtual void pruneAllExcept(const std::set<std::string>& hostIds) = 0;
};

/// One file a host, in a folder that is created by the first `store`. Safe on any thread.
class HostPictureCache final : public HostPictureCaching {
public:
    static constexpr std::size_t maxImageBytes = 262'144;

    /// "Velmor" in the user's data folder, where the paired hosts are kept as well.
    static std::string defaultDirectory();

    /// Over the default folder when none is given. Touches no file.
    explicit HostPictureCache(std::optional<std::string> directory = std::nullopt);

    std::optional<Bytes> picture(std::string_view hostId) const override;
    std::optional<Bytes> cachedImageHash(std::string_view hostId) const override;
    bool store(ByteSpan png, ByteSpan expectedSha256, std::string_view hostId) override;
    void delete_(std::string_view hostId) override;
    void pruneAllExcept(const std::set<std::string>& hostIds) override;

private:
    std::string pathFor(std::string_view hostId) const;

    const std::string directory_;
    mutable std::mutex lock_;
};

} // namespace velmor
