#include "VelmorKit/Link/Relay/WANSignalingMessage.h"

#include "VelmorPlatform/Text.h"

#include <nlohmann/json.hpp>

namespace velmor::WANSignalingMessage {
namespace {

using JSON = nlohmann::json;

// Each `read` gives false when the value has another type than its target.

bool read(const JSON& value, std::string& target) {
    if (value.is_string())
        target = value.get<std::string>();
    return value.is_string();
}

template <std::unsigned_integral T>
bool read(const JSON& value, T& target) {
    if (!value.is_number_unsigned() || !std::in_range<T>(value.get<std::uint64_t>()))
        return false;
    target = value.get<T>();
    return true;
}

bool read(const JSON& value, WANIceServer& target);

template <class T>
bool read(const JSON& value, std::optional<T>& target) {
    return read(value, target.emplace());
}

template <class T>
bool read(const JSON& value, std::vector<T>& target) {
    return value.is_array() && std::ranges::all_of(value, [&](const JSON& element) {
               return read(element, target.emplace_back());
           });
}

template <class T>
bool readRequired(const JSON& object, const char* key, T& target) {
    const auto found = object.find(key);
    return found != object.end() && read(*found, target);
}

/// Leaves the target as it is when the key is absent or null.
template <class T>
bool readOptional(const JSON& object, const char* key, T& target) {
    const auto found = object.find(key);
    return found == object.end() || found->is_null() || read(*found, target);
}

bool read(const JSON& value, WANIceServer& target) {
    return readRequired(value, "urls", target.urls) &&
           readOptional(value, "username", target.username) &&
           readOptional(value, "credential", target.credential);
}

WANResult<JSON> decodeObject(ByteSpan message, Kind kind, std::size_t largestSize) {
    if (!hasKind(message, kind) || message.size() > largestSize)
        return wanFailure(WANDirectError::transport);
    JSON value = JSON::parse(textOf(message.subspan(1)), nullptr, /*allow_exceptions=*/false);
    if (!value.is_object())
        return wanFailure(WANFailure::Decoding{});
    return WANResult<JSON>(std::in_place, std::move(value));
}

Bytes encodeObject(Kind kind, const JSON& object) {
    return encode(kind, bytesOf(object.dump(-1, ' ', false, JSON::error_handler_t::replace)));
}

} // namespace

bool hasKind(ByteSpan message, Kind kind) {
    return !message.empty() && message.front() == std::to_underlying(kind);
}

Bytes encode(Kind kind, ByteSpan payload) {
    Bytes message{std::to_underlying(kind)};
    message.insert(message.end(), payload.begin(), payload.end());
    return message;
}

Bytes encodeConfiguration(const WANIceConfiguration& configuration) {
    JSON servers = JSON::array();
    for (const auto& [urls, username, credential] : configuration.iceServers)
        servers.push_back({{"urls", urls}, {"username", username}, {"credential", credential}});
    return encodeObject(Kind::iceConfiguration,
                        {{"iceServers", servers}, {"expiresAt", configuration.expiresAt}});
}

Bytes encodeCandidate(const WANTrickleCandidate& candidate) {
    JSON object;
    object["candidate"] = candidate.candidate ? JSON(*candidate.candidate) : JSON(nullptr);
    if (candidate.sdpMid)
        object["sdpMid"] = *candidate.sdpMid;
    if (candidate.sdpMLineIndex)
        object["sdpMLineIndex"] = *candidate.sdpMLineIndex;
    return encodeObject(Kind::trickleCandidate, object);
}

WANResult<WANIceConfiguration> decodeConfiguration(ByteSpan message) {
    const auto object = decodeObject(message, Kind::iceConfiguration, largest);
    if (!object)
        return wanFailure(object.error());

    WANIceConfiguration configuration;
    if (!readRequired(*object, "iceServers", configuration.iceServers) ||
        !readRequired(*object, "expiresAt", configuration.expiresAt))
        return wanFailure(WANFailure::Decoding{});
    return configuration;
}

WANResult<std::string> decodeAnswer(ByteSpan message) {
    if (!hasKind(message, Kind::answer) || message.size() > largest)
        return wanFailure(WANDirectError::transport);
    const std::string_view sdp = textOf(message.subspan(1));
    if (sdp.empty() || !Text::isValidUtf8(sdp))
        return wanFailure(WANDirectError::transport);
    return std::string(sdp);
}

WANResult<WANTrickleCandidate> decodeCandidate(ByteSpan message, WANTrickleBudget& budget) {
    const auto object = decodeObject(message, Kind::trickleCandidate, largestCandidate);
    if (!object)
        return wanFailure(object.error());
    if (!object->contains("candidate"))
        return wanFailure(WANDirectError::transport);

    WANTrickleCandidate candidate;
    if (!readOptional(*object, "candidate", candidate.candidate) ||
        !readOptional(*object, "sdpMid", candidate.sdpMid) ||
        !readOptional(*object, "sdpMLineIndex", candidate.sdpMLineIndex))
        return wanFailure(WANFailure::Decoding{});
    if (const auto charged = budget.accept(candidate); !charged)
        return wanFailure(charged.error());
    return candidate;
}

} // namespace velmor::WANSignalingMessage
