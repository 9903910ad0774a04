#include "VelmorPlatform/Linux/Updater/FeedUpdater.h"

#include "VelmorPlatform/Encoding.h"
#include "VelmorPlatform/Lifetime.h"
#include "VelmorPlatform/Text.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <fmt/core.h>

namespace velmor {
namespace {

constexpr const char* errorDomain = "updater";
enum ErrorCodes { insecureFeedCode = 1, invalidKeyCode };

constexpr qint64 maximumFeedSize = UpdateFeed::maximumSize;

Bytes publicKeyOf(const Bundle& bundle) {
    const std::string text = bundle.infoString(UpdateInfoKey::publicKey).value_or("");
    return Base64::decode(Text::trimmed(text)).value_or(Bytes());
}

} // namespace

FeedUpdater::FeedUpdater(Scheduler& scheduler, const Bundle& bundle, UpdateUserDriver userDriver,
                         const SoftwareUpdaterDelegate& delegate)
    : scheduler_(scheduler), userDriver_(std::move(userDriver)), delegate_(delegate),
      installedVersion_(bundle.infoString("CFBundleShortVersionString").value_or("")),
      publicKey_(publicKeyOf(bundle)) {}

FeedUpdater::~FeedUpdater() {
    if (reply_)
        reply_->disconnect();
}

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
    if (feedURL_.empty() || reply_)
        return;
    if (const auto allowed = delegate_.mayPerformUpdateCheck(UpdateCheckKind::userInitiated);
        !allowed)
        return fail(allowed.error().description);
    fetchFeed();
}

void FeedUpdater::fetchFeed() {
    network_ = std::make_unique<QNetworkAccessManager>();
    network_->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    reply_ = network_->get(QNetworkRequest(QUrl(QString::fromStdString(feedURL_))));
    reply_->setReadBufferSize(maximumFeedSize + 1);
    ending_ = scheduler_.after(timeLimit, [this] { fail("The update server did not answer."); });

    // Ending the check destroys the reply, which can't be done from inside its own signal.
    const auto readSoon = [this] { ending_ = scheduler_.post([this] { readFeed(); }); };
    QObject::connect(reply_, &QNetworkReply::finished, readSoon);
    QObject::connect(reply_, &QNetworkReply::readyRead, [this, readSoon] {
        if (reply_->bytesAvailable() > maximumFeedSize)
            readSoon();
    });
}

void FeedUpdater::readFeed() {
    if (reply_->error() != QNetworkReply::NoError)
        return fail(reply_->errorString().toStdString());
    if (reply_->bytesAvailable() > maximumFeedSize)
        return fail("The update feed is too large.");

    const auto release = UpdateFeed::open(reply_->readAll().toStdString(), publicKey_);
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
    if (reply_)
        std::exchange(reply_, nullptr)->disconnect();
    network_.reset();
    ending_.cancel();
    notify(userDriver_, notice);
}

} // namespace velmor
