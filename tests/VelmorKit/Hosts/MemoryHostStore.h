#pragma once

#include "VelmorKit/Common/PairedHost.h"

#include <fmt/core.h>

#include <functional>
#include <set>

namespace velmor::testing {

inline const SystemError unreadable{.domain = "test", .code = 5};

/// Paired hosts in memory, with a picture of host "FP-1", whose calls fail when told to.
class MemoryStore final : public PairedHostStoring {
public:
    std::vector<PairedHost> stored;
    int failingLoads = 0;
    bool failsMarker = false;
    std::set<PairedHostMarker> markers;
    int saves = 0;
    int completions = 0;
    mutable int pictureReads = 0;
    /// Where the pictures come from when set, as the file store shares the link's picture folder.
    std::function<std::optional<Bytes>(std::string_view)> pictures;

    SystemResult<std::vector<PairedHost>> load() override {
        if (failingLoads > 0 && failingLoads-- > 0)
            return std::unexpected(unreadable);
        return stored;
    }
    SystemResult<> save(const std::vector<PairedHost>& hosts) override {
        ++saves;
        stored = hosts;
        return {};
    }
    /// Its own mark, so that hosts can be stored without one.
    SystemResult<bool> hasCompletedPairing() override { return completions > 0; }
    SystemResult<> markPairingCompleted() override {
        ++completions;
        return {};
    }
    SystemResult<bool> hasMarker(PairedHostMarker marker) override {
        return markers.contains(marker);
    }
    SystemResult<> setMarker(PairedHostMarker marker) override {
        if (failsMarker)
            return std::unexpected(unreadable);
        markers.insert(marker);
        return {};
    }
    std::optional<Bytes> picture(std::string_view hostId) const override {
        ++pictureReads;
        if (pictures)
            return pictures(hostId);
        return hostId == "FP-1" ? std::optional(Bytes{0x89}) : std::nullopt;
    }
};

inline PairedHost paired(std::uint8_t key, std::string hostname = "") {
    return {.hostIdentityPublicKey = Bytes(33, key),
            .hostFingerprint = fmt::format("FP-{}", key),
            .deviceId = Bytes(16, 0xD0),
            .verifiedHostname = std::move(hostname)};
}

} // namespace velmor::testing
