#include "VelmorPlatform/Linux/LaunchAgent/ProcessTable.h"

#include "VelmorPlatform/Files.h"

#include <fmt/core.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <sstream>

namespace velmor::ProcessTable {
namespace {

/// The fields of /proc/<id>/stat after the name, counted from the state.
constexpr int groupField = 2;
constexpr int sessionField = 3;
constexpr int startTimeField = 19;
/// More than the system lets a process's arguments or environment take, which is 6 MiB.
constexpr std::size_t mostProcessFileBytes = 16 << 20;

std::optional<pid_t> idOf(std::string_view name) {
    pid_t id = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), id);
    if (error != std::errc() || end != name.data() + name.size() || id <= 0)
        return std::nullopt;
    return id;
}

/// The parts of a file that holds texts ended by NUL.
std::vector<std::string> parts(const std::string& path) {
    std::vector<std::string> found;
    const std::string content = Files::read(path, mostProcessFileBytes).value_or("");
    for (std::size_t at = 0; at < content.size();) {
        const std::size_t end = std::min(content.find('\0', at), content.size());
        found.emplace_back(content, at, end - at);
        at = end + 1;
    }
    return found;
}

const std::string& bootId() {
    static const std::string boot = [] {
        const std::string read =
            Files::read("/proc/sys/kernel/random/boot_id", mostProcessFileBytes).value_or("");
        return read.substr(0, read.find('\n'));
    }();
    return boot;
}

} // namespace

std::optional<Entry> entry(pid_t id) {
    const auto status = Files::read(fmt::format("/proc/{}/stat", id), mostProcessFileBytes);
    if (!status)
        return std::nullopt;
    // The name before the state may itself hold blanks and parentheses.
    std::istringstream fields(status->substr(status->rfind(')') + 1));
    std::string state;
    if (!(fields >> state))
        return std::nullopt;
    Entry entry{.id = id, .isAlive = state != "Z" && state != "X"};
    std::string field;
    for (int index = 1; index <= startTimeField && fields >> field; ++index) {
        if (index == groupField)
            entry.group = idOf(field).value_or(0);
        else if (index == sessionField)
            entry.session = idOf(field).value_or(0);
        else if (index == startTimeField)
            entry.startTime = bootId() + '/' + field;
    }
    if (entry.startTime.empty())
        return std::nullopt;
    return entry;
}

std::vector<Entry> living() {
    std::vector<Entry> entries;
    std::error_code error;
    for (const auto& item : std::filesystem::directory_iterator("/proc", error)) {
        const auto id = idOf(item.path().filename().native());
        if (!id)
            continue;
        if (auto found = entry(*id); found && found->isAlive)
            entries.push_back(std::move(*found));
    }
    return entries;
}

bool groupIsAlive(pid_t group) {
    return std::ranges::any_of(living(),
                               [group](const Entry& entry) { return entry.group == group; });
}

std::vector<std::string> environment(pid_t id) {
    return parts(fmt::format("/proc/{}/environ", id));
}

std::vector<std::string> commandLine(pid_t id) {
    return parts(fmt::format("/proc/{}/cmdline", id));
}

} // namespace velmor::ProcessTable
