#include "VelmorKit/Common/PairedHost.h"

#include "VelmorPlatform/Encoding.h"

#include <nlohmann/json.hpp>

#include <utility>

namespace velmor {
namespace {

HostKind hostKind(MachineKind kind) {
    switch (kind) {
    case MachineKind::unspecified:
        return HostKind::unknown;
    case MachineKind::laptop:
        return HostKind::laptop;
    case MachineKind::desktop:
        return HostKind::desktop;
    case MachineKind::server:
        return HostKind::server;
    }
    std::unreachable();
}

constexpr std::array<std::string_view, 4> hostKindNames = {"laptop", "desktop", "server",
                                                           "unknown"};
constexpr std::array<std::string_view, 3> markerNames = {"first-pane-attached",
                                                         "notifications-asked", "nickname-offered"};

} // namespace

std::optional<std::string> jsonString(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string())
        return std::nullopt;
    return found->get<std::string>();
}

std::string_view rawValue(HostKind kind) {
    return hostKindNames[std::size_t(kind)];
}

std::optional<HostKind> hostKindFromRawValue(std::string_view text) {
    for (std::size_t index = 0; index < hostKindNames.size(); ++index)
        if (hostKindNames[index] == text)
            return HostKind(index);
    return std::nullopt;
}

std::string_view rawValue(PairedHostMarker marker) {
    return markerNames[std::size_t(marker)];
}

std::optional<PairedHostMarker> pairedHostMarkerFromRawValue(std::string_view text) {
    for (std::size_t index = 0; index < markerNames.size(); ++index)
        if (markerNames[index] == text)
            return PairedHostMarker(index);
    return std::nullopt;
}

MachineFacts MachineFacts::from(const Machine& machine) {
    return {.modelName = machine.modelName,
            .modelIdentifier = machine.modelIdentifier,
            .chip = machine.chip,
            .memory = machine.memory,
            .kind = hostKind(machine.kind),
            .imageSha256 = machine.imageSha256};
}

nlohmann::ordered_json MachineFacts::toJson() const {
    auto object = nlohmann::ordered_json::object();
    object["modelName"] = modelName;
    object["modelIdentifier"] = modelIdentifier;
    object["chip"] = chip;
    object["memory"] = memory;
    object["kind"] = rawValue(kind);
    object["imageSha256"] = Base64::encode(imageSha256);
    return object;
}

std::optional<MachineFacts> MachineFacts::fromJson(const nlohmann::json& object) {
    if (!object.is_object())
        return std::nullopt;
    auto modelName = jsonString(object, "modelName");
    auto modelIdentifier = jsonString(object, "modelIdentifier");
    auto chip = jsonString(object, "chip");
    auto memory = jsonString(object, "memory");
    const auto kindText = jsonString(object, "kind");
    const auto digestText = jsonString(object, "imageSha256");
    if (!modelName || !modelIdentifier || !chip || !memory || !kindText || !digestText)
        return std::nullopt;
    const auto kind = hostKindFromRawValue(*kindText);
    auto digest = Base64::decode(*digestText);
    if (!kind || !digest)
        return std::nullopt;
    return MachineFacts{.modelName = std::move(*modelName),
                        .modelIdentifier = std::move(*modelIdentifier),
                        .chip = std::move(*chip),
                        .memory = std::move(*memory),
                        .kind = *kind,
                        .imageSha256 = std::move(*digest)};
}

SystemResult<bool> PairedHostStoring::hasCompletedPairing() {
    const auto hosts = load();
    if (!hosts)
        return std::unexpected(hosts.error());
    return !hosts->empty();
}

SystemResult<std::vector<PairedHost>> PairedHostStoring::update(const Change& change,
                                                                const SetAside& setAside) {
    return applyChange([this] { return load(); },
                       [this](const std::vector<PairedHost>& hosts) { return save(hosts); }, change,
                       setAside);
}

SystemResult<std::vector<PairedHost>> PairedHostStoring::applyChange(const Read& read,
                                                                     const Write& write,
                                                                     const Change& change,
                                                                     const SetAside& setAside) {
    auto hosts = read();
    if (!hosts) {
        if (!setAside)
            return hosts;
        if (auto moved = setAside(hosts.error()); !moved)
            return std::unexpected(moved.error());
        hosts.emplace();
    }
    change(*hosts);
    if (auto saved = write(*hosts); !saved)
        return std::unexpected(saved.error());
    return hosts;
}

} // namespace velmor
