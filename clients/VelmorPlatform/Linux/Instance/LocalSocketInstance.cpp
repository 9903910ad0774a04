#include "VelmorPlatform/Linux/Instance/LocalSocketInstance.h"

#include "VelmorPlatform/Files.h"
#include "VelmorPlatform/Log.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>

#include <sys/stat.h>
#include <unistd.h>

namespace velmor {
namespace {

constexpr Logger logger("app");

/// How long a later copy waits for the running one to take its call, and then to answer it. The
/// running copy answers from its event loop, which never waits long.
constexpr int handoverTimeLimitMs = 2000;
/// How long a later copy waits for one that doesn't answer to let go of the lock: a copy that is
/// quitting stops the service first, which takes at most a few seconds.
constexpr int quittingTimeLimitMs = 5000;
/// The names of the lock file and of the socket in the folder.
constexpr std::string_view lockName = "instance.lock";
constexpr std::string_view socketName = "instance.sock";
/// What the running copy answers a later one.
constexpr char handoverAnswer = '\n';

QString qtPath(const std::string& path) {
    return QString::fromStdString(path);
}

/// Removes what holds the lock's place unless it is a plain file, which no lock is: the lock would
/// wait to read a pipe there until someone wrote to it, before this copy could run or hand over.
void clearLockPlace(const std::string& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode))
        std::ignore = Files::remove(path);
}

std::string_view lockError(QLockFile::LockError error) {
    switch (error) {
    case QLockFile::NoError:
        return "none";
    case QLockFile::LockFailedError:
        return "held by another process";
    case QLockFile::PermissionError:
        return "the lock file can't be made";
    case QLockFile::UnknownError:
        break;
    }
    return "the lock file can't be written";
}

} // namespace

LocalSocketInstance::LocalSocketInstance(std::string folder) : folder_(std::move(folder)) {}

LocalSocketInstance::~LocalSocketInstance() {
    // The server removes its socket, and the lock its file; the folder goes once it is empty.
    server_.reset();
    lock_.reset();
    ::rmdir(folder_.c_str());
}

SingleInstance::Claim LocalSocketInstance::claim() {
    if (const auto unmade = makeFolder())
        return failed(*unmade);
    clearLockPlace(path(lockName));
    lock_ = std::make_unique<QLockFile>(qtPath(path(lockName)));
    // Only a holder that has died gives up the lock, however long it has held it.
    lock_->setStaleLockTime(0);
    if (!lock_->tryLock()) {
        // Any other failure leaves it unknown whether a copy runs; two would each drive the
        // service.
        if (lock_->error() != QLockFile::LockFailedError)
            return failed(lockError(lock_->error()));
        if (const Claim outlasted = outlastQuitting(); outlasted != Claim::runs) {
            lock_.reset();
            return outlasted;
        }
    }

    // A socket left by a copy that died would refuse the listen.
    QLocalServer::removeServer(qtPath(path(socketName)));
    server_ = std::make_unique<QLocalServer>();
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    QObject::connect(server_.get(), &QLocalServer::newConnection, [this] {
        while (QLocalSocket* caller = server_->nextPendingConnection()) {
            caller->write(&handoverAnswer, 1);
            caller->flush();
            caller->deleteLater();
        }
        if (onHandover)
            onHandover();
    });
    if (!server_->listen(qtPath(path(socketName))))
        logger.error("instance_listen_failed error={}", server_->errorString().toStdString());
    return Claim::runs;
}

std::optional<std::string> LocalSocketInstance::makeFolder() const {
    const auto made = Files::createFolders(folder_);
    if (!made)
        return made.error().message();
    ::chmod(folder_.c_str(), S_IRWXU);
    return std::nullopt;
}

SingleInstance::Claim LocalSocketInstance::outlastQuitting() {
    if (handOver())
        return Claim::runsElsewhere;
    // A copy that no longer answers is past its event loop, quitting. As it goes, it removes the
    // folder too, which this copy then makes again.
    logger.info("instance_handover_unanswered");
    if (lock_->tryLock(quittingTimeLimitMs))
        return Claim::runs;
    if (lock_->error() == QLockFile::UnknownError) {
        if (const auto unmade = makeFolder())
            return failed(*unmade);
        if (lock_->tryLock(quittingTimeLimitMs))
            return Claim::runs;
    }
    // A lock that names no process is what a copy left that died while writing it. Nobody would
    // ever take it over by its holder or its age, so it would keep every later copy from running.
    if (lock_->error() == QLockFile::LockFailedError && !namesAHolder()) {
        logger.info("instance_lock_names_nobody");
        if (lock_->removeStaleLockFile() && lock_->tryLock())
            return Claim::runs;
    }
    // A copy that still holds the lock runs, if slowly.
    if (lock_->error() == QLockFile::LockFailedError)
        return Claim::runsElsewhere;
    return failed(lockError(lock_->error()));
}

SingleInstance::Claim LocalSocketInstance::failed(std::string_view why) const {
    logger.error("instance_claim_failed folder={} error={}", folder_, why);
    return Claim::failed;
}

bool LocalSocketInstance::namesAHolder() const {
    qint64 holder = 0;
    QString host;
    QString application;
    return lock_->getLockInfo(&holder, &host, &application);
}

bool LocalSocketInstance::handOver() const {
    QLocalSocket call;
    call.connectToServer(qtPath(path(socketName)));
    return call.waitForConnected(handoverTimeLimitMs) && call.waitForReadyRead(handoverTimeLimitMs);
}

std::string LocalSocketInstance::path(std::string_view name) const {
    return Files::join(folder_, name);
}

} // namespace velmor
