#include "ffi/guards/hook_versions.h"

#include "base/text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>

namespace velmor::core::ffi {
namespace {

/// How an engine dresses its version number, and the oldest version that is verified.
struct VersionRule {
    std::string_view prefix;
    std::string_view suffix;
    std::string_view baseline;
};

constexpr VersionRule claude{"Claude Code ", " (Claude Code)", "2.1.269"};
constexpr VersionRule codex{"codex-cli ", "", "0.154.0"};

/// Major, minor and patch.
using Release = std::array<std::uint64_t, 3>;

std::optional<Release> release_tuple(std::string_view text) {
    Release release{};
    if (std::ranges::count(text, '.') != std::ssize(release) - 1)
        return std::nullopt;
    for (std::uint64_t& number : release) {
        const std::string_view part = text.substr(0, text.find('.'));
        text.remove_prefix(std::min(part.size() + 1, text.size()));
        const char* const end = part.data() + part.size();
        const auto [stop, error] = std::from_chars(part.data(), end, number);
        if (error != std::errc{} || stop != end || (part.size() > 1 && part.front() == '0'))
            return std::nullopt;
    }
    return release;
}

std::optional<std::string> update_version(const VersionRule& rule, std::string_view version) {
    version = trim_white_space(version);
    if (version.starts_with(rule.prefix))
        version.remove_prefix(rule.prefix.size());
    if (version.ends_with(rule.suffix))
        version.remove_suffix(rule.suffix.size());
    const auto release = release_tuple(version);
    if (!release || release >= release_tuple(rule.baseline))
        return std::nullopt;
    return std::string(rule.baseline);
}

} // namespace

std::optional<std::string> hook_engine_update_version(HookEngine engine, std::string_view version) {
    if (engine == HookEngine::Unspecified)
        return std::nullopt;
    return update_version(engine == HookEngine::Claude ? claude : codex, version);
}

} // namespace velmor::core::ffi
