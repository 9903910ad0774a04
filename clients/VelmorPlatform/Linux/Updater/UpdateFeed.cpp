#include "VelmorPlatform/Linux/Updater/UpdateFeed.h"

#include "VelmorPlatform/Encoding.h"

#include <QUrl>
#include <QVersionNumber>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include <memory>

namespace velmor::UpdateFeed {
namespace {

using Json = nlohmann::json;

bool isSigned(ByteSpan message, ByteSpan signature, ByteSpan publicKey) {
    const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, publicKey.data(), publicKey.size()),
        EVP_PKEY_free);
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                          EVP_MD_CTX_free);
    return key && context &&
           EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
           EVP_DigestVerify(context.get(), signature.data(), signature.size(), message.data(),
                            message.size()) == 1;
}

QVersionNumber versionNumber(std::string_view text) {
    return QVersionNumber::fromString(QUtf8StringView(text.data(), text.size())).normalized();
}

std::string textField(const Json& object, const char* name) {
    const auto found = object.find(name);
    return found != object.end() && found->is_string() ? found->get<std::string>() : "";
}

} // namespace

bool Release::isNewerThan(std::string_view installedVersion) const {
    return versionNumber(version) > versionNumber(installedVersion);
}

std::expected<Release, std::string> open(std::string_view feed, ByteSpan publicKey) {
    const std::size_t lineEnd = feed.find('\n');
    const std::string_view content = feed.substr(lineEnd + 1);
    const auto signature = Base64::decode(feed.substr(0, lineEnd));
    if (lineEnd == std::string_view::npos || !signature ||
        !isSigned(bytesOf(content), *signature, publicKey))
        return std::unexpected("The update feed's signature is not valid.");

    const Json fields = Json::parse(content, nullptr, /*allow_exceptions=*/false);
    Release release{textField(fields, "version"), textField(fields, "url")};
    if (versionNumber(release.version).isNull() || !isSecureURL(release.url))
        return std::unexpected("The update feed can't be read.");
    return release;
}

bool isSecureURL(std::string_view url) {
    const QUrl parsed(QString::fromUtf8(url.data(), url.size()), QUrl::StrictMode);
    return parsed.isValid() && parsed.scheme() == u"https" && !parsed.host().isEmpty();
}

} // namespace velmor::UpdateFeed
