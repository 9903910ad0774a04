#include "VelmorKit/Common/PairedHostnameProjection.h"

#include "VelmorPlatform/Files.h"
#include "VelmorPlatform/Identifiers.h"
#include "VelmorPlatform/Linux/Folders.h"
#include "VelmorPlatform/Text.h"

#include <nlohmann/json.hpp>

namespace velmor {
namespace {

constexpr std::size_t longestDisplayableHostname = 255;
/// Far more than the hosts of one phone take; a longer file is taken for a damaged one.
constexpr std::size_t mostFileBytes = 1 << 20;

struct Record {
    std::string hostID;
    std::string verifiedHostname;
};

/// The records of an array, or nothing when any element lacks a key or has a wrong type.
std::optional<std::vector<Record>> records(const nlohmann::json& array) {
    if (!array.is_array())
        return std::nullopt;
    std::vector<Record> result;
    for (const auto& element : array) {
        if (!element.is_object())
            return std::nullopt;
        auto hostID = jsonString(element, "hostID");
        auto hostname = jsonString(element, "verifiedHostname");
        if (!hostID || !hostname)
            return std::nullopt;
        result.push_back({std::move(*hostID), std::move(*hostname)});
    }
    return result;
}

const Record* find(const std::vector<Record>& list, std::string_view hostId) {
    for (const auto& record : list)
        if (record.hostID == hostId)
            return &record;
    return nullptr;
}

PairedHostnameProjection::Paired paired(const Record& record) {
    if (record.verifiedHostname.empty())
        return {};
    return {record.verifiedHostname};
}

} // namespace

std::string PairedHostnameProjection::appGroupIdentifier() {
    return "group." + std::string(Identifiers::reverseDNS) + ".notifications";
}

std::optional<std::string>
PairedHostnameProjection::appGroupContainer(std::string_view groupIdentifier) {
    if (groupIdentifier != appGroupIdentifier())
        return std::nullopt;
    return Files::join(Folders::data(), groupIdentifier);
}

PairedHostnameProjection PairedHostnameProjection::appGroup() {
    return PairedHostnameProjection(appGroupContainer(appGroupIdentifier()));
}

bool PairedHostnameProjection::displayable(const std::optional<std::string>& hostname) {
    return hostname && !hostname->empty() && hostname->size() <= longestDisplayableHostname &&
           Text::isValidUtf8(*hostname) && !Text::containsControlOrFormat(*hostname);
}

PairedHostnameProjection::PairedHostnameProjection(std::optional<std::string> containerPath) {
    if (containerPath)
        filePath_ = Files::join(*containerPath, fileName);
}

SystemResult<> PairedHostnameProjection::republish(const std::vector<PairedHost>& hosts) const {
    if (!filePath_)
        return {};
    auto array = nlohmann::json::array();
    for (const auto& host : hosts)
        array.push_back(
            {{"hostID", host.hostFingerprint}, {"verifiedHostname", host.verifiedHostname}});
    const nlohmann::json envelope = {{"records", std::move(array)}};
    std::string text;
    try {
        text = envelope.dump();
    } catch (const nlohmann::json::exception&) {
        return std::unexpected(
            SystemError::posix(std::make_error_code(std::errc::illegal_byte_sequence)));
    }
    // Every load republishes it, and the host detail loads on each catalog: a list that is already
    // up to date is not written again.
    if (const auto current = Files::read(*filePath_, text.size()); current && *current == text)
        return {};
    if (auto written = Files::writeAtomically(*filePath_, text); !written)
        return std::unexpected(SystemError::posix(written.error()));
    return {};
}

bool PairedHostnameProjection::invalidate() const {
    if (!filePath_ || !Files::exists(*filePath_))
        return true;
    return Files::remove(*filePath_).has_value();
}

PairedHostnameProjection::Pairing PairedHostnameProjection::pairing(std::string_view hostId) const {
    if (hostId.empty() || !filePath_)
        return Unknown{};
    const auto content = Files::read(*filePath_, mostFileBytes);
    if (!content)
        return Unknown{};
    const auto json = nlohmann::json::parse(*content, nullptr, false);
    if (json.is_discarded())
        return Unknown{};
    if (json.is_object()) {
        const auto list = json.find("records");
        if (list != json.end()) {
            if (const auto listed = records(*list)) {
                const Record* record = find(*listed, hostId);
                return record ? Pairing(paired(*record)) : Pairing(NotPaired{});
            }
        }
    }
    // An older writer kept the bare list; a host it doesn't name may still be paired.
    const auto listed = records(json);
    if (!listed)
        return Unknown{};
    const Record* record = find(*listed, hostId);
    return record ? Pairing(paired(*record)) : Pairing(Unknown{});
}

} // namespace velmor
