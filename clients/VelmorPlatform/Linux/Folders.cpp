#include "VelmorPlatform/Linux/Folders.h"

#include "VelmorPlatform/Files.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>

namespace velmor::Folders {
namespace {

std::optional<std::string> absolutePathIn(const char* variable) {
    const char* path = std::getenv(variable);
    return path && *path == '/' ? std::optional<std::string>(path) : std::nullopt;
}

std::string baseFolder(const char* variable, std::string_view belowHome) {
    return absolutePathIn(variable).value_or(Files::join(home(), belowHome));
}

} // namespace

std::string home() {
    if (auto path = absolutePathIn("HOME"))
        return *path;
    const passwd* user = ::getpwuid(::getuid());
    return user ? user->pw_dir : "/";
}

std::string config() {
    return baseFolder("XDG_CONFIG_HOME", ".config");
}

std::string data() {
    return baseFolder("XDG_DATA_HOME", ".local/share");
}

std::string state() {
    return baseFolder("XDG_STATE_HOME", ".local/state");
}

std::string cache() {
    return baseFolder("XDG_CACHE_HOME", ".cache");
}

} // namespace velmor::Folders
