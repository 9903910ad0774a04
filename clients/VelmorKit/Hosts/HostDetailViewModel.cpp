#include "VelmorKit/Hosts/HostDetailViewModel.h"

#include "VelmorKit/Common/HomeRelative.h"
#include "VelmorPlatform/UpdateGroup.h"

#include <algorithm>

namespace velmor {

HostDetailViewModel::HostDetailViewModel(Bytes deviceId, PairedHostStoring& store,
                                         Scheduler& scheduler, std::function<void(Bytes)> sendFrame)
    : maintenance(scheduler), deviceId_(std::move(deviceId)), store_(store),
      sendFrame_(std::move(sendFrame)) {}

void HostDetailViewModel::apply(const CatalogSnapshot& snapshot) {
    if (forgotten_)
        return;
    const auto& host = snapshot.host;
    const UpdateGroup group;
    duvidudVersion = host && host->peer ? std::optional(host->peer->appVersion) : std::nullopt;
    tamlo = snapshot.tamlo;
    tamloStale = snapshot.tamloStale;
    roots = host ? host->roots : std::vector<std::string>();
    engines = snapshot.engines;
    maintenance.apply(snapshot);
    refreshHero();
}

void HostDetailViewModel::refreshHero() {
    const auto stored = store_.load();
    if (!stored) {
        hero = std::nullopt;
        return;
    }
    const auto host = std::ranges::find(*stored, deviceId_, &PairedHost::hostIdentityPublicKey);
    if (host == stored->end() || !host->machine) {
        hero = std::nullopt;
        return;
    }
    hero = HeroFacts{*host->machine, store_.picture(host->hostFingerprint)};
}

void HostDetailViewModel::bindMaintenanceSender(FrameSender send,
                                                std::optional<ProtocolCompatibility> verdict) {
    maintenance.bind(std::move(send));
    if (verdict)
        maintenance.apply(*verdict);
}

void HostDetailViewModel::forgetHost() {
    forgotten_ = true;
    // Another copy may have paired a host since this list was read.
    std::ignore = store_.update([this](std::vector<PairedHost>& hosts) {
        std::erase_if(
            hosts, [&](const PairedHost& host) { return host.hostIdentityPublicKey == deviceId_; });
    });
    const UpdateGroup group;
    duvidudVersion = std::nullopt;
    tamlo = std::nullopt;
    tamloStale = false;
    roots = std::vector<std::string>();
    engines = std::vector<Engine>();
    maintenance.cancel();
    hero = std::nullopt;
}

std::string HostDetailViewModel::boardProfileLabel(std::string_view path,
                                                   std::string_view inboxRoot) {
    return homeRelative(path, VelmorInbox::home(inboxRoot));
}

} // namespace velmor
