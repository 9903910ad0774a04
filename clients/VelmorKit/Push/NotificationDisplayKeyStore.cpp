#include "VelmorKit/Push/NotificationDisplayKeyStore.h"

#include "VelmorCoreFFI/Functions.h"
#include "VelmorKit/Common/AppLog.h"
#include "VelmorKit/Common/PairedHostnameProjection.h"
#include "VelmorPlatform/Bytes.h"
#include "VelmorPlatform/Files.h"

#include <openssl/evp.h>

#include <algorithm>
#include <filesystem>
#include <memory>

namespace velmor {
namespace {

constexpr std::size_t keyLength = 32;
constexpr std::size_t fileLength = 2 * keyLength;

SystemError failure(NotificationDisplayKeyStore::Failure kind) {
    const bool noContainer = kind == NotificationDisplayKeyStore::Failure::noContainer;
    return {.domain = std::string(NotificationDisplayKeyStore::failureDomain),
            .code = int(kind),
            .description = noContainer ? "The notification group's folder is not available."
                                       : "The notification display key is not valid."};
}

SystemError posix(std::error_code code) {
    return SystemError::posix(code);
}

/// The X25519 public key of a private key, or nothing when it isn't one.
std::optional<Bytes> publicKeyOf(ByteSpan privateKey) {
    const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, privateKey.data(),
                                     privateKey.size()),
        EVP_PKEY_free);
    if (!key)
        return std::nullopt;
    Bytes publicKey(keyLength);
    std::size_t length = publicKey.size();
    if (EVP_PKEY_get_raw_public_key(key.get(), publicKey.data(), &length) != 1 ||
        length != keyLength)
        return std::nullopt;
    return publicKey;
}

/// Logs around one public operation.
template <class Body>
auto boundary(Body body) {
    AppLog::push.debug("notification_display_key_started");
    auto result = body();
    if (result)
        AppLog::push.debug("notification_display_key_succeeded");
    else
        AppLog::push.error("notification_display_key_failed error_domain={} error_code={}",
                           result.error().domain, result.error().code);
    return result;
}

} // namespace

NotificationDisplayKeyStore::NotificationDisplayKeyStore(AppGroup group)
    : NotificationDisplayKeyStore(PairedHostnameProjection::appGroupContainer(group.identifier)) {}

NotificationDisplayKeyStore::NotificationDisplayKeyStore(std::optional<std::string> containerPath) {
    if (containerPath)
        filePath_ = Files::join(*containerPath, fileName);
}

SystemResult<std::optional<NotificationDisplayKeypair>>
NotificationDisplayKeyStore::loadKeypair() const {
    if (!filePath_)
        return std::unexpected(failure(Failure::noContainer));
    const auto content = Files::read(*filePath_, fileLength);
    if (!content) {
        if (content.error() == std::errc::no_such_file_or_directory)
            return std::nullopt;
        if (content.error() == Files::damaged)
            return std::unexpected(failure(Failure::invalidKey));
        return std::unexpected(posix(content.error()));
    }
    if (content->size() != fileLength)
        return std::unexpected(failure(Failure::invalidKey));
    const Bytes bytes = toBytes(*content);
    Bytes privateKey(bytes.begin(), bytes.begin() + keyLength);
    Bytes publicKey(bytes.begin() + keyLength, bytes.end());
    if (std::ranges::all_of(privateKey, [](std::uint8_t byte) { return byte == 0; }))
        return std::unexpected(failure(Failure::invalidKey));
    const auto computed = publicKeyOf(privateKey);
    if (!computed || *computed != publicKey)
        return std::unexpected(failure(Failure::invalidKey));
    return NotificationDisplayKeypair{std::move(privateKey), std::move(publicKey)};
}

SystemResult<std::optional<Bytes>> NotificationDisplayKeyStore::loadPrivateKey() {
    return boundary([&]() -> SystemResult<std::optional<Bytes>> {
        const std::lock_guard lock(lock_);
        auto pair = loadKeypair();
        if (!pair)
            return std::unexpected(pair.error());
        if (!*pair)
            return std::nullopt;
        return std::move((*pair)->privateKey);
    });
}

SystemResult<NotificationDisplayKeypair> NotificationDisplayKeyStore::loadOrCreateKeypair() {
    return boundary([&] {
        const std::lock_guard lock(lock_);
        return create();
    });
}

SystemResult<NotificationDisplayKeypair> NotificationDisplayKeyStore::create() {
    auto stored = loadKeypair();
    if (!stored)
        return std::unexpected(stored.error());
    if (*stored)
        return std::move(**stored);
    if (!filePath_)
        return std::unexpected(failure(Failure::noContainer));

    NotificationDisplayKeypair made;
    try {
        made = generateNotificationDisplayKeypair();
    } catch (const CoreError<FfiError>& refusal) {
        return std::unexpected(SystemError{.domain = "VelmorCoreFFI.FfiError",
                                           .code = int(refusal.code),
                                           .description = refusal.errorDescription()});
    } catch (const CoreCallError& broken) {
        return std::unexpected(SystemError{.domain = "VelmorCoreFFI.BindingInternalError",
                                           .description = broken.errorDescription()});
    }

    const std::string folder = Files::parent(*filePath_);
    if (auto made = Files::createFolders(folder); !made)
        return std::unexpected(posix(made.error()));
    if (auto swept = sweepOrphans(folder); !swept)
        return std::unexpected(swept.error());

    // The pair is linked into place, which never replaces a file, so the name only ever holds a
    // whole pair, made once.
    Bytes content = made.privateKey;
    content.insert(content.end(), made.publicKey.begin(), made.publicKey.end());
    const auto created = Files::createAtomically(*filePath_, textOf(content));
    if (created)
        return made;
    if (created.error() != std::errc::file_exists)
        return std::unexpected(posix(created.error()));
    auto winner = loadKeypair();
    if (!winner)
        return std::unexpected(winner.error());
    if (*winner)
        return std::move(**winner);
    return std::unexpected(posix(created.error()));
}

SystemResult<> NotificationDisplayKeyStore::sweepOrphans(const std::string& folder) const {
    std::error_code error;
    std::filesystem::directory_iterator entry(folder, error);
    if (error)
        return std::unexpected(posix(error));
    for (const std::filesystem::directory_iterator end; entry != end; entry.increment(error)) {
        const std::string name = entry->path().filename();
        if (!name.starts_with(temporaryPrefix))
            continue;
        if (auto removed = Files::remove(entry->path()); !removed)
            return std::unexpected(posix(removed.error()));
    }
    if (error)
        return std::unexpected(posix(error));
    return {};
}

} // namespace velmor
