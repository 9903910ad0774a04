#include "VelmorKit/Link/Relay/WANSignalingEndpoint.h"

#include "VelmorPlatform/Bundle.h"
#include "VelmorPlatform/Digest.h"
#include "VelmorPlatform/Encoding.h"
#include "VelmorPlatform/QtText.h"

#include <QUrl>
#include <fmt/core.h>

#include <algorithm>

namespace velmor {
namespace {

constexpr std::string_view bundleKey = "VelmorSignalingURL";
constexpr std::size_t hostIdentitySize = 33;
constexpr std::size_t shortestAttemptID = 16;
constexpr std::size_t longestAttemptID = 64;

QUrl parseURL(std::string_view text) {
    return QUrl(toQString(text), QUrl::StrictMode);
}

bool isAttemptID(std::string_view text) {
    const auto isAllowed = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '_';
    };
    return text.size() >= shortestAttemptID && text.size() <= longestAttemptID &&
           std::ranges::all_of(text, isAllowed);
}

} // namespace

std::optional<std::string> WANSignalingEndpoint::url(const Bundle& bundle) {
    auto text = bundle.infoString(bundleKey);
    if (!text)
        return std::nullopt;
    // The parser gives the scheme in lower case.
    const QUrl parsed = parseURL(*text);
    return parsed.isValid() && parsed.scheme() == u"https" ? text : std::nullopt;
}

std::optional<std::string> WANSignalingEndpoint::url() {
    return url(Bundle::main());
}

WANResult<std::string> signalingWebSocketURL(std::string_view baseURL, std::string_view path) {
    QUrl url = parseURL(baseURL);
    if (!url.isValid())
        return wanFailure(WANDirectError::invalidConfiguration);

    QString basePath = url.path(QUrl::FullyEncoded);
    if (basePath.endsWith(u'/'))
        basePath.chop(1);
    url.setScheme(QStringLiteral("wss"));
    url.setPath(basePath + toQString(path), QUrl::StrictMode);
    if (!url.isValid())
        return wanFailure(WANDirectError::invalidConfiguration);
    return url.toEncoded().toStdString();
}

WANResult<std::string> directSignalingURL(std::string_view baseURL, ByteSpan hostIdentity,
                                          std::string_view attemptID) {
    if (hostIdentity.size() != hostIdentitySize || !isAttemptID(attemptID))
        return wanFailure(WANDirectError::invalidConfiguration);
    return signalingWebSocketURL(
        baseURL,
        fmt::format("/v1/direct/{}/client/{}", Hex::encode(sha256(hostIdentity)), attemptID));
}

} // namespace velmor
