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

/// How long a later copy waits for the running one to take its call. The running copy takes it
/// from its event loop, which never waits long.
constexpr int handoverTimeLimitMs = 2000;

QString qtPath(const std::string& path) {
    return QString::fromStdString(path);
}

} // namespace

LocalSocketInstance::LocalSocketInstance(std::string folder) : folder_(std::move(folder)) {}

LocalSocketInstance::~LocalSocketInstance() {
    // The server removes its socket, and the lock its file; the folder goes once it is empty.
    server_.reset();
    lock_.reset();
    ::rmdir(folder_.c_str());
}

bool LocalSocketInstance::claim() {
    if (Files::createFolders(folder_))
        ::chmod(folder_.c_str(), S_IRWXU);
    lock_ = std::make_unique<QLockFile>(qtPath(path("instance.lock")));
    // Only a holder that has died gives up the lock, however long it has held it.
    lock_->setStaleLockTime(0);
    if (!lock_->tryLock() && lock_->error() == QLockFile::LockFailedError) {
        lock_.reset();
        QLocalSocket call;
        call.connectToServer(qtPath(path("instance.sock")));
        call.waitForConnected(handoverTimeLimitMs);
        return false;
    }

    // A socket left by a copy that died would refuse the listen.
    QLocalServer::removeServer(qtPath(path("instance.sock")));
    server_ = std::make_unique<QLocalServer>();
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    QObject::connect(server_.get(), &QLocalServer::newConnection, [this] {
        while (QLocalSocket* caller = server_->nextPendingConnection())
            caller->deleteLater();
        if (onHandover)
            onHandover();
    });
    if (!server_->listen(qtPath(path("instance.sock"))))
        logger.error("instance_listen_failed error={}", server_->errorString().toStdString());
    return true;
}

std::string LocalSocketInstance::path(std::string_view name) const {
    return Files::join(folder_, name);
}

} // namespace velmor
