#pragma once

#include "VelmorKit/Common/HostPictureCache.h"

#include <memory>

namespace velmor::testing {

/// A picture cache that holds nothing and refuses every picture, for links whose tests don't look
/// at hosts' pictures.
inline std::shared_ptr<HostPictureCaching> noPictures() {
    struct NoPictures final : HostPictureCaching {
        std::optional<Bytes> picture(std::string_view) const override { return {}; }
        std::optional<Bytes> cachedImageHash(std::string_view) const override { return {}; }
        bool store(ByteSpan, ByteSpan, std::string_view) override { return false; }
        void delete_(std::string_view) override {}
        void pruneAllExcept(const std::set<std::string>&) override {}
    };
    return std::make_shared<NoPictures>();
}

} // namespace velmor::testing
