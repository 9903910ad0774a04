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

namespace VelmorInbox {

/// The host's home folder, from an inbox root "<home>/.velmor/inbox"; empty for any other root.
inline std::string home(std::string_view inboxRoot) {
    constexpr std::string_view suffix = "/.velmor/inbox";
    while (inboxRoot.ends_with('/'))
        inboxRoot.remove_suffix(1);
    if (!inboxRoot.ends_with(suffix))
        return {};
    return std::string(inboxRoot.substr(0, inboxRoot.size() - suffix.size()));
}

} // namespace VelmorInbox

} // namespace velmor
