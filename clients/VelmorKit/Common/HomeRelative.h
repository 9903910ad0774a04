#pragma once

#include <string>
#include <string_view>

namespace velmor {

/// The path with "~" for the home folder; unchanged when it lies elsewhere or the home is unknown.
inline std::string homeRelative(std::string_view path, std::string_view home) {
    if (home.empty() || !path.starts_with(home))
        return std::string(path);
    const std::string_view rest = path.substr(home.size());
    return rest.empty() || rest.starts_with('/') ? '~' + std::string(rest) : std::string(path);
}

} // namespace velmor
