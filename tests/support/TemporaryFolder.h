#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmor::testing {

/// A new, empty folder that is removed with all it holds. Its path is short enough for a socket.
class TemporaryFolder {
public:
    TemporaryFolder();
    ~TemporaryFolder();

    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string path(std::string_view name) const { return path_ + '/' + std::string(name); }

    /// The relative paths of everything below the folder but folders, sorted.
    std::vector<std::string> files() const;

private:
    std::string path_;
};

/// A temporary folder that is the process's home, XDG folders included, while it lives. Every
/// test executable runs in one; a test that wants an empty home makes its own.
class TemporaryHome : public TemporaryFolder {
public:
    TemporaryHome();
    ~TemporaryHome();

private:
    std::vector<std::pair<const char*, std::optional<std::string>>> formerEnvironment_;
};

/// The home of a whole test or benchmark process, with a runtime folder of its own and no session
/// bus: what the process and its children read of the desktop's settings or ask of its services
/// reaches nothing of the machine's desktop. A test that wants a bus starts one (SessionBus.h).
class ProcessHome : public TemporaryHome {
public:
    ProcessHome();
};

} // namespace velmor::testing
