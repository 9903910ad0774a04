#include "support/TemporaryFolder.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>

namespace velmor::testing {

TemporaryFolder::TemporaryFolder() : path_("/tmp/velmor-XXXXXX") {
    if (!::mkdtemp(path_.data()))
        throw std::system_error(errno, std::generic_category(), "mkdtemp");
}

TemporaryFolder::~TemporaryFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> TemporaryFolder::files() const {
    std::vector<std::string> paths;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path_)) {
        if (entry.is_symlink() || !entry.is_directory())
            paths.push_back(entry.path().lexically_relative(path_));
    }
    std::ranges::sort(paths);
    return paths;
}

TemporaryHome::TemporaryHome() {
    for (const char* name :
         {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"}) {
        const char* value = std::getenv(name);
        formerEnvironment_.emplace_back(name, value ? std::optional(value) : std::nullopt);
        ::unsetenv(name);
    }
    ::setenv("HOME", path().c_str(), /*replace=*/1);
}

TemporaryHome::~TemporaryHome() {
    for (const auto& [name, value] : formerEnvironment_) {
        if (value)
            ::setenv(name, value->c_str(), /*replace=*/1);
        else
            ::unsetenv(name);
    }
}

ProcessHome::ProcessHome() {
    const std::string runtime = path("runtime");
    std::filesystem::create_directory(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), /*replace=*/1);
    // An address that names no bus, where an unset one would lead to the user's bus in the runtime
    // folder, or to one started for the display with the machine's services on it.
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "", /*replace=*/1);
}

} // namespace velmor::testing
