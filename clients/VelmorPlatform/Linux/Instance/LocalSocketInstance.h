#pragma once

#include "VelmorPlatform/SingleInstance.h"

#include <memory>
#include <string>

class QLocalServer;
class QLockFile;

namespace velmor {

/// The copy that runs holds a lock file, and takes the later copies' calls on a local socket
/// beside it. A lock whose holder has died is taken over, and so is one whose holder is quitting.
class LocalSocketInstance final : public SingleInstance {
public:
    /// Keeps the lock and the socket in `folder`, which it makes for the user alone.
    explicit LocalSocketInstance(std::string folder);
    ~LocalSocketInstance() override;

    bool claim() override;

private:
    void makeFolder() const;
    /// Whether this copy runs after all, once the one that holds the lock has quit.
    bool outlastQuitting();
    /// Whether the running copy took the call.
    bool handOver() const;
    std::string path(std::string_view name) const;

    std::string folder_;
    std::unique_ptr<QLockFile> lock_;
    std::unique_ptr<QLocalServer> server_;
};

} // namespace velmor
