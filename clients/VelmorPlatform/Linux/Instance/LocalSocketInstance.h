#pragma once

#include "VelmorPlatform/SingleInstance.h"

#include <memory>
#include <optional>
#include <string>

class QLocalServer;
class QLockFile;

namespace velmor {

/// The copy that runs holds a lock file, and takes the later copies' calls on a local socket
/// beside it. A lock whose holder has died is taken over, and so is one whose holder is quitting or
/// that names no holder at all.
/// A copy that can make neither the folder nor the lock doesn't run, and logs the folder and why.
class LocalSocketInstance final : public SingleInstance {
public:
    /// Keeps the lock and the socket in `folder`, which it makes for the user alone.
    explicit LocalSocketInstance(std::string folder);
    ~LocalSocketInstance() override;

    Claim claim() override;

private:
    /// The system's words for why the folder can't be made, if it can't.
    std::optional<std::string> makeFolder() const;
    /// Whether this copy runs after all, once the one that holds the lock has quit.
    Claim outlastQuitting();
    /// Logs why the claim failed.
    Claim failed(std::string_view why) const;
    /// Whether the lock file names the process that holds it, running or not.
    bool namesAHolder() const;
    /// Whether the running copy took the call.
    bool handOver() const;
    std::string path(std::string_view name) const;

    std::string folder_;
    std::unique_ptr<QLockFile> lock_;
    std::unique_ptr<QLocalServer> server_;
};

} // namespace velmor
