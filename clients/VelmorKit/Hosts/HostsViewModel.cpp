#include "VelmorKit/Hosts/HostsViewModel.h"

#include "VelmorKit/Common/AppLog.h"
#include "VelmorKit/Common/FirstOfEach.h"
#include "VelmorPlatform/Files.h"
#include "VelmorPlatform/Text.h"
#include "VelmorPlatform/UpdateGroup.h"

#include <fmt/core.h>

#include <algorithm>

namespace velmor {
namespace {

template <class Map>
auto entry(const Map& map, const Bytes& key) -> std::optional<typename Map::mapped_type> {
    const auto found = map.find(key);
    return found == map.end() ? std::nullopt : std::optional(found->second);
}

bool hasKey(const PairedHost& host, const Bytes& deviceId) {
    return host.hostIdentityPublicKey == deviceId;
}

/// The length of a picture's SHA-256 digest.
constexpr std::size_t digestLength = 32;

/// A greeting's digest is checked only where a picture comes with it, so a host could pad it;
/// facts whose digest can name no picture are not written with the host.
bool canKeep(const Machine& machine) {
    return machine.imageSha256.empty() || machine.imageSha256.size() == digestLength;
}

} // namespace

HostsViewModel::HostsViewModel(PairedHostStoring& store, Clock now, SetAside setAside)
    : store_(store), now_(std::move(now)), setAside_(std::move(setAside)) {
    if (auto loaded = store_.load())
        hosts_ = std::move(*loaded);

    const auto completed = store_.hasCompletedPairing();
    if (completed && *completed) {
        hasCompletedPairing = true;
    } else if (!hosts_.empty()) {
        hasCompletedPairing = true;
        std::ignore = store_.markPairingCompleted();
    }
    nicknameAlreadyOffered_ = store_.hasMarker(PairedHostMarker::nicknameOffered).value_or(false);
    rebuildRows();
}

HostsViewModel::SetAside HostsViewModel::renamingAside(std::string hostsFilePath, Clock now) {
    return [path = std::move(hostsFilePath), now = std::move(now)]() -> SystemResult<> {
        const std::string aside = fmt::format("{}.unreadable-{}", path, unixMs(now()));
        if (auto renamed = Files::rename(path, aside); !renamed)
            return std::unexpected(SystemError::posix(renamed.error()));
        return {};
    };
}

std::string HostsViewModel::subtitle() const {
    const auto& all = rows.value();
    const auto connected = std::ranges::count(all, HostPresence::connected, &Row::presence);
    return fmt::format("{} paired · {} connected", all.size(), connected);
}

std::optional<HostsViewModel::Row> HostsViewModel::nicknameOfferHost() const {
    const auto& all = rows.value();
    if (const auto& offered = offeredNicknameHostId_.value()) {
        const auto row = std::ranges::find_if(all, [&](const Row& candidate) {
            return candidate.deviceId == *offered && candidate.offersNickname();
        });
        return row == all.end() ? std::nullopt : std::optional(*row);
    }
    if (nicknameAlreadyOffered_.value())
        return std::nullopt;
    const auto row = std::ranges::find_if(all, &Row::offersNickname);
    return row == all.end() ? std::nullopt : std::optional(*row);
}

void HostsViewModel::add(PairedHost host) {
    const auto isHost = [key = host.hostIdentityPublicKey](const PairedHost& stored) {
        return hasKey(stored, key);
    };
    // The list shown may be older than the stored one: another copy may have forgotten the host.
    if (std::ranges::any_of(hosts_, isHost)) {
        const auto stored = store_.load();
        if (!stored || std::ranges::any_of(*stored, isHost))
            return;
    }
    hasCompletedPairing = true;
    std::ignore = store_.markPairingCompleted();
    change([host = std::move(host), isHost](std::vector<PairedHost>& hosts) {
        if (std::ranges::none_of(hosts, isHost))
            hosts.push_back(host);
    });
    rebuildRows();
}

void HostsViewModel::setNickname(const std::optional<std::string>& nickname,
                                 const Bytes& deviceId) {
    const std::string given = nickname.value_or("");
    std::string_view cut = Text::prefix(Text::trimmed(given), nicknameLimit);
    if (cut.size() > nicknameMostBytes) {
        std::size_t length = 0;
        for (const std::string_view character : Text::characters(cut)) {
            if (length + character.size() > nicknameMostBytes)
                break;
            length += character.size();
        }
        cut = cut.substr(0, length);
    }
    changeHost(deviceId, [kept = cut.empty() ? std::nullopt : std::optional(std::string(cut))](
                             PairedHost& host) { host.nickname = kept; });
}

void HostsViewModel::applyVerifiedPeer(const Peer& peer, const Bytes& deviceId) {
    if (peer.verifiedHostname.empty())
        return;
    if (!peer.operatingSystem.empty())
        operatingSystems_[deviceId] = peer.operatingSystem;
    pictures_.erase(deviceId);
    std::optional<MachineFacts> machine;
    if (peer.machine && canKeep(*peer.machine))
        machine = MachineFacts::from(*peer.machine);
    changeHost(deviceId,
               [hostname = peer.verifiedHostname, machine = std::move(machine)](PairedHost& host) {
                   host.verifiedHostname = hostname;
                   if (machine)
                       host.machine = machine;
               });
}

void HostsViewModel::apply(const CatalogSnapshot& snapshot, const Bytes& deviceId) {
    const Peer* peer = snapshot.host && snapshot.host->peer ? &*snapshot.host->peer : nullptr;
    if (peer && !peer->operatingSystem.empty())
        operatingSystems_[deviceId] = peer->operatingSystem;
    // What a host lists twice counts once, as the workspace tree shows it once.
    const auto counted = [](const auto& items, auto key) {
        return static_cast<std::int64_t>(countOfEach(items, key));
    };
    snapshots_[deviceId] = {.sessionCount = counted(snapshot.sessions, &Session::sessionId),
                            .workspaceCount = counted(snapshot.workspaces, &Workspace::workspaceId),
                            .duvidudVersion =
                                peer ? std::optional(peer->appVersion) : std::nullopt};
    rebuildRow(deviceId);
}

void HostsViewModel::updatePresence(HostPresence presence, const Bytes& deviceId) {
    presence_[deviceId] = presence;
    const auto current = entry(connections_, deviceId);
    // A host that is still being tried isn't offline yet.
    const bool stillTrying = presence == HostPresence::unreachable && current &&
                             current->presence() == HostPresence::connecting;
    if (!stillTrying)
        connections_[deviceId] = {presence, current ? current->route() : std::nullopt};
    if (presence == HostPresence::connected)
        offlineSince_.erase(deviceId);
    else if (presence == HostPresence::unreachable)
        offlineSince_.try_emplace(deviceId, now_());
    rebuildRow(deviceId);
}

void HostsViewModel::updateConnection(const HostConnectionStatus& status, const Bytes& deviceId) {
    if (std::ranges::none_of(hosts_, [&](const auto& host) { return hasKey(host, deviceId); }))
        return;
    connections_[deviceId] = status;
    rebuildRow(deviceId);
}

void HostsViewModel::remove(const Bytes& deviceId) {
    if (std::ranges::none_of(hosts_, [&](const auto& host) { return hasKey(host, deviceId); }))
        return;
    presence_.erase(deviceId);
    connections_.erase(deviceId);
    offlineSince_.erase(deviceId);
    operatingSystems_.erase(deviceId);
    snapshots_.erase(deviceId);
    pictures_.erase(deviceId);
    change([deviceId](std::vector<PairedHost>& hosts) {
        std::erase_if(hosts, [&](const auto& host) { return hasKey(host, deviceId); });
    });
    rebuildRows();
}

void HostsViewModel::noteNicknameOffered() {
    if (offeredNicknameHostId_.value())
        return;
    const auto host = nicknameOfferHost();
    if (!host)
        return;
    const UpdateGroup group;
    offeredNicknameHostId_ = host->deviceId;
    nicknameAlreadyOffered_ = true;
    if (const auto marked = store_.setMarker(PairedHostMarker::nicknameOffered); !marked) {
        AppLog::app.error("nickname_offer_marker_write_failed error_domain={} error_code={}",
                          marked.error().domain, marked.error().code);
    }
}

void HostsViewModel::dismissNicknameOffer() {
    offeredNicknameHostId_ = std::nullopt;
}

void HostsViewModel::changeHost(const Bytes& deviceId, std::function<void(PairedHost&)> edit) {
    const auto isHost = [deviceId](const PairedHost& stored) { return hasKey(stored, deviceId); };
    const auto host = std::ranges::find_if(hosts_, isHost);
    if (host == hosts_.end())
        return;
    PairedHost changed = *host;
    edit(changed);
    // A host republishes its peer on every connection and after every picture, mostly unchanged;
    // the file is written only when something of the host did change. The rows are made again all
    // the same, since they show the picture, which is kept apart.
    if (changed != *host) {
        change([isHost, edit = std::move(edit)](std::vector<PairedHost>& hosts) {
            if (const auto stored = std::ranges::find_if(hosts, isHost); stored != hosts.end())
                edit(*stored);
        });
    }
    rebuildRows();
}

void HostsViewModel::change(PairedHostStoring::Change edit) {
    edit(hosts_);
    unstored_.push_back(std::move(edit));
    store();
}

void HostsViewModel::store() {
    // A list that can't be read is not known to be empty: writing in its place would lose every
    // pairing in it. So it is set aside before anything is written there, or never written over.
    const auto setAside = [this](const SystemError& unreadable) -> SystemResult<> {
        const auto aside = setAside_ ? setAside_() : std::unexpected(unreadable);
        if (aside)
            AppLog::app.error("paired_hosts_unreadable_set_aside error_domain={} error_code={}",
                              unreadable.domain, unreadable.code);
        else
            AppLog::app.error("paired_hosts_unreadable_kept error_domain={} error_code={}",
                              aside.error().domain, aside.error().code);
        return aside;
    };
    auto stored = store_.update(
        [this](std::vector<PairedHost>& hosts) {
            for (const auto& edit : unstored_)
                edit(hosts);
        },
        setAside);
    if (!stored)
        return;
    unstored_.clear();
    // Another copy may have given a host new machine facts, and with them a new picture.
    for (const PairedHost& host : *stored) {
        const auto held = std::ranges::find_if(
            hosts_, [&](const auto& known) { return hasKey(known, host.hostIdentityPublicKey); });
        if (held == hosts_.end() || *held != host)
            pictures_.erase(host.hostIdentityPublicKey);
    }
    hosts_ = std::move(*stored);
}

void HostsViewModel::rebuildRows() {
    std::vector<Row> built;
    built.reserve(hosts_.size());
    for (const PairedHost& host : hosts_)
        built.push_back(rowOf(host));
    rows = std::move(built);
}

void HostsViewModel::rebuildRow(const Bytes& deviceId) {
    // The rows stand in the hosts' order until the hosts change, which rebuilds them all.
    std::optional<std::vector<Row>> changed;
    for (std::size_t index = 0; index < hosts_.size(); ++index) {
        if (!hasKey(hosts_[index], deviceId))
            continue;
        Row row = rowOf(hosts_[index]);
        if (row == (changed ? *changed : rows.value())[index])
            continue;
        if (!changed)
            changed = rows.value();
        (*changed)[index] = std::move(row);
    }
    if (changed)
        rows = std::move(*changed);
}

HostsViewModel::Row HostsViewModel::rowOf(const PairedHost& host) {
    const Bytes& key = host.hostIdentityPublicKey;
    const HostPresence presence = entry(presence_, key).value_or(HostPresence::unknown);
    return {.deviceId = key,
            .verifiedHostname = host.verifiedHostname,
            .hostFingerprint = host.hostFingerprint,
            .nickname = host.nickname,
            .presence = presence,
            .connection =
                entry(connections_, key).value_or(HostConnectionStatus(presence, std::nullopt)),
            .operatingSystem = entry(operatingSystems_, key).value_or(""),
            .snapshot = entry(snapshots_, key),
            .offlineSince = entry(offlineSince_, key),
            .machine = host.machine,
            .picture = host.machine ? pictureOf(host) : std::nullopt};
}

std::optional<Shared<Bytes>> HostsViewModel::pictureOf(const PairedHost& host) {
    const auto read = [&]() -> std::optional<Shared<Bytes>> {
        auto picture = store_.picture(host.hostFingerprint);
        return picture ? std::optional(Shared<Bytes>(std::move(*picture))) : std::nullopt;
    };
    // A host that offers no picture has its old one deleted by the link without a new peer, once
    // the app is in the foreground; so it is read each time, which costs a file that is missing.
    if (host.machine->imageSha256.empty()) {
        pictures_.erase(host.hostIdentityPublicKey);
        return read();
    }
    const auto [known, isNew] = pictures_.try_emplace(host.hostIdentityPublicKey);
    if (isNew)
        known->second = read();
    return known->second;
}

} // namespace velmor
