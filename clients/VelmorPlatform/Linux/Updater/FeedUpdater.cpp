#include "VelmorPlatform/Linux/Updater/FeedUpdater.h"

#include "VelmorPlatform/Encoding.h"
#include "VelmorPlatform/Lifetime.h"
#include "VelmorPlatform/Text.h"

#include <fmt/core.h>

namespace velmor {
namespace {

constexpr const char* errorDomain = "updater";
enum ErrorCodes { insecureFeedCode = 1, invalidKeyCode };

Bytes publicKeyOf(const Bundle& bundle) {
    const std::string text = bundle.infoString(UpdateInfoKey::publicKey).value_or("");
    return Base64::decode(Text::trimmed(text)).value_or(Bytes());
}

/// The application's own words for what went wrong: nothing that the server wrote.
std::string sentenceFor(const FeedRequest::Error& error) {
    using enum FeedRequest::Failure;
    switch (error.failure) {
    case unreachable:
        return "The update server can't be reached.";
    case untrusted:
        return "The update server's certificate is not trusted.";
    case endedEarly:
        return "The update server ended the connection before its answer was whole.";
    case unreadable:
        return "The update server's answer can't be read.";
    case answerTooLarge:
        return "The update server's answer is too large.";
    case feedTooLarge:
        return "The update feed is too large.";
    case insecureRedirect:
        return "The update server redirected the check to an address that isn't https.";
    case tooManyRedirects:
        return "The update server redirected the check too many times.";
    case status:
        return fmt::format("The update server answered with HTTP status {}.", error.status);
    }
    return "The update server's answer can't be read.";
}

/// The text, or its first characters and an ellipsis, `length` characters in all.
std::string cut(std::string_view text, std::size_t length) {
    if (Text::prefix(text, length).size() == text.size())
        return std::string(text);
    return std::string(Text::prefix(text, length - 1)) + "…";
}

} // namespace

FeedUpdater::FeedUpdater(Scheduler& scheduler, const Bundle& bundle, UpdateUserDriver userDriver,
                         const SoftwareUpdaterDelegate& delegate)
    : scheduler_(scheduler), userDriver_(std::move(userDriver)), delegate_(delegate),
      installedVersion_(bundle.infoString("CFBundleShortVersionString").value_or("")),
      publicKey_(publicKeyOf(bundle)) {}

FeedUpdater::~FeedUpdater() = default;

SystemResult<> FeedUpdater::start() {
    const std::string url = delegate_.feedURLString().value_or("");
    if (!UpdateFeed::isSecureURL(url))
        return std::unexpected(SystemError{errorDomain, insecureFeedCode, "no https feed URL"});
    if (publicKey_.size() != UpdateFeed::publicKeyLength)
        return std::unexpected(SystemError{errorDomain, invalidKeyCode, "no valid public key"});
    feedURL_ = url;
    return {};
}

void FeedUpdater::checkForUpdates() {
    if (feedURL_.empty() || request_)
        return;
    if (const auto allowed = delegate_.mayPerformUpdateCheck(UpdateCheckKind::userInitiated);
        !allowed)
        return fail(allowed.error().description);
    fetchFeed();
}

void FeedUpdater::fetchFeed() {
    request_ = std::make_unique<FeedRequest>(
        scheduler_, feedURL_, [this](FeedRequest::Result answer) { readFeed(std::move(answer)); });
    ending_ = scheduler_.after(timeLimit, [this] { fail("The update server did not answer."); });
}

void FeedUpdater::readFeed(FeedRequest::Result answer) {
    if (!answer)
        return fail(sentenceFor(answer.error()));
    const auto release = UpdateFeed::open(*answer, publicKey_);
    if (!release)
        return fail(release.error());
    if (!release->isNewerThan(installedVersion_)) {
        return finish({UpdateNotice::Kind::upToDate, "You're up to date",
                       fmt::format("Velmor {} is the newest version.", installedVersion_)});
    }
    finish(
        {UpdateNotice::Kind::available, fmt::format("Velmor {} is available", release->version),
         fmt::format("You have {}. Get the new version at {}", installedVersion_, release->url)});
}

void FeedUpdater::fail(std::string message) {
    finish({UpdateNotice::Kind::failed, "The update check failed", std::move(message)});
}

void FeedUpdater::finish(const UpdateNotice& notice) {
    request_.reset();
    ending_.cancel();
    // A signed feed may still hold more than a notice can show.
    notify(userDriver_,
           UpdateNotice{notice.kind, cut(notice.title, UpdateNotice::maximumTitleLength),
                        cut(notice.message, UpdateNotice::maximumMessageLength)});
}

} // namespace velmor
