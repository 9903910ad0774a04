#include "VelmorKit/Pairing/PairedHostFileStore.h"

#include "VelmorKit/Common/AppLog.h"
#include "VelmorPlatform/Encoding.h"
#include "VelmorPlatform/Files.h"

#include <nlohmann/json.hpp>

namespace velmor {
namespace {

constexpr std::string_view markerContent = "\x01";
constexpr std::string_view decodingDomain = "VelmorKit.PairedHostFileStore";
constexpr int corruptedFileCode = 1;
/// Far more than the hosts of one phone take; a longer file is taken for a damaged one.
constexpr std::size_t mostHostsFileBytes = 1 << 20;

SystemError fileError(std::error_code code) {
    return SystemError::posix(code);
}

SystemError corruptedFile() {
    return {.domain = std::string(decodingDomain),
            .code = corruptedFileCode,
            .description = "The paired hosts could not be read because they are not in the "
                           "correct format."};
}

std::optional<Bytes> bytes(const nlohmann::json& record, const char* key) {
    const auto text = jsonString(record, key);
    return text ? Base64::decode(*text) : std::nullopt;
}

std::optional<PairedHost> host(const nlohmann::json& record) {
    if (!record.is_object())
        return std::nullopt;
    auto key = bytes(record, "hostIdentityPublicKey");
    auto fingerprint = jsonString(record, "hostFingerprint");
    auto deviceId = bytes(record, "deviceId");
    auto hostname = jsonString(record, "verifiedHostname");
    if (!key || !fingerprint || !deviceId || !hostname)
        return std::nullopt;
    PairedHost host{.hostIdentityPublicKey = std::move(*key),
                    .hostFingerprint = std::move(*fingerprint),
                    .deviceId = std::move(*deviceId),
                    .verifiedHostname = std::move(*hostname)};
    // A null counts as left out.
    if (const auto nickname = record.find("nickname");
        nickname != record.end() && !nickname->is_null()) {
        if (!nickname->is_string())
            return std::nullopt;
        host.nickname = nickname->get<std::string>();
    }
    if (const auto machine = record.find("machine");
        machine != record.end() && !machine->is_null()) {
        host.machine = MachineFacts::fromJson(*machine);
        if (!host.machine)
            return std::nullopt;
    }
    return host;
}

} // namespace

std::string PairedHostFileStore::defaultDirectory() {
    return HostPictureCache::defaultDirectory();
}

PairedHostFileStore::PairedHostFileStore(std::optional<std::string> directory,
                                         PairedHostnameProjection projection)
    : directory_(directory ? std::move(*directory) : defaultDirectory()),
      filePath_(Files::join(directory_, hostsFileName)),
      completionPath_(Files::join(directory_, completionFileName)),
      projection_(std::move(projection)), pictureCache_(directory_) {}

std::string PairedHostFileStore::encode(const std::vector<PairedHost>& hosts) {
    auto array = nlohmann::ordered_json::array();
    for (const auto& host : hosts) {
        nlohmann::ordered_json record = {
            {"hostIdentityPublicKey", Base64::encode(host.hostIdentityPublicKey)},
            {"hostFingerprint", host.hostFingerprint},
            {"deviceId", Base64::encode(host.deviceId)},
            {"verifiedHostname", host.verifiedHostname}};
        if (host.nickname)
            record["nickname"] = *host.nickname;
        if (host.machine)
            record["machine"] = host.machine->toJson();
        array.push_back(std::move(record));
    }
    // Texts that aren't UTF-8 are written with replacement characters rather than refused.
    return array.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<std::vector<PairedHost>> PairedHostFileStore::decode(std::string_view text) {
    const auto json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_array())
        return std::nullopt;
    std::vector<PairedHost> hosts;
    for (const auto& record : json) {
        auto decoded = host(record);
        if (!decoded)
            return std::nullopt;
        hosts.push_back(std::move(*decoded));
    }
    return hosts;
}

SystemResult<std::vector<PairedHost>> PairedHostFileStore::load() {
    const std::lock_guard lock(lock_);
    auto hosts = readHosts();
    if (hosts)
        republishProjection(*hosts);
    return hosts;
}

SystemResult<> PairedHostFileStore::save(const std::vector<PairedHost>& hosts) {
    const std::lock_guard lock(lock_);
    const auto others = lockFolder();
    if (!others)
        return std::unexpected(others.error());
    return writeHosts(hosts);
}

SystemResult<std::vector<PairedHost>> PairedHostFileStore::update(const Change& change,
                                                                  const SetAside& setAside) {
    const std::lock_guard lock(lock_);
    const auto others = lockFolder();
    if (!others)
        return std::unexpected(others.error());
    return applyChange([this] { return readHosts(); },
                       [this](const std::vector<PairedHost>& hosts) { return writeHosts(hosts); },
                       change, setAside);
}

SystemResult<std::vector<PairedHost>> PairedHostFileStore::readHosts() const {
    if (!Files::exists(filePath_))
        return std::vector<PairedHost>();
    const auto content = Files::read(filePath_, mostHostsFileBytes);
    if (!content && content.error() == Files::damaged)
        return std::unexpected(corruptedFile());
    if (!content)
        return std::unexpected(fileError(content.error()));
    auto decoded = decode(*content);
    if (!decoded)
        return std::unexpected(corruptedFile());
    return std::move(*decoded);
}

SystemResult<FileDescriptor> PairedHostFileStore::lockFolder() const {
    if (auto made = Files::createFolders(directory_); !made)
        return std::unexpected(fileError(made.error()));
    auto locked = Files::lockFolder(directory_);
    if (!locked)
        return std::unexpected(fileError(locked.error()));
    return std::move(*locked);
}

SystemResult<> PairedHostFileStore::writeHosts(const std::vector<PairedHost>& hosts) {
    if (auto written = Files::writeAtomically(filePath_, encode(hosts)); !written)
        return std::unexpected(fileError(written.error()));
    std::set<std::string> kept;
    for (const auto& host : hosts)
        kept.insert(host.hostFingerprint);
    pictureCache_.pruneAllExcept(kept);
    republishProjection(hosts);
    return {};
}

SystemResult<bool> PairedHostFileStore::hasCompletedPairing() {
    return isMarkerSet(completionFileName);
}

SystemResult<> PairedHostFileStore::markPairingCompleted() {
    return setMarkerFile(completionFileName);
}

SystemResult<bool> PairedHostFileStore::hasMarker(PairedHostMarker marker) {
    return isMarkerSet(rawValue(marker));
}

SystemResult<> PairedHostFileStore::setMarker(PairedHostMarker marker) {
    return setMarkerFile(rawValue(marker));
}

std::optional<Bytes> PairedHostFileStore::picture(std::string_view hostId) const {
    return pictureCache_.picture(hostId);
}

bool PairedHostFileStore::storePicture(ByteSpan png, ByteSpan sha256, std::string_view hostId) {
    return pictureCache_.store(png, sha256, hostId);
}

SystemResult<> PairedHostFileStore::setMarkerFile(std::string_view name) {
    const std::lock_guard lock(lock_);
    if (auto made = Files::createFolders(directory_); !made)
        return std::unexpected(fileError(made.error()));
    if (auto written = Files::writeAtomically(Files::join(directory_, name), markerContent);
        !written)
        return std::unexpected(fileError(written.error()));
    return {};
}

SystemResult<bool> PairedHostFileStore::isMarkerSet(std::string_view name) {
    const std::lock_guard lock(lock_);
    const std::string path = Files::join(directory_, name);
    if (!Files::exists(path))
        return false;
    // A marker holds one byte; anything else in its place, longer or no plain file, is unset.
    const auto content = Files::read(path, markerContent.size());
    if (!content && content.error() == Files::damaged)
        return false;
    if (!content)
        return std::unexpected(fileError(content.error()));
    return *content == markerContent;
}

void PairedHostFileStore::republishProjection(const std::vector<PairedHost>& hosts) {
    const auto published = projection_.republish(hosts);
    if (published)
        return;
    AppLog::pairing.error("paired_host_projection_republish_failed error_domain={} error_code={}",
                          published.error().domain, published.error().code);
    // A projection that names hosts which are gone must not stay behind.
    if (!projection_.invalidate())
        AppLog::pairing.error("paired_host_projection_invalidate_failed");
}

} // namespace velmor
