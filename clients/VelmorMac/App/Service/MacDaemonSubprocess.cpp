#include "VelmorMac/App/Service/MacDaemonSubprocess.h"

#include "VelmorPlatform/ChildProcess.h"
#include "VelmorPlatform/Files.h"
#include "VelmorPlatform/Text.h"

#include <fmt/core.h>

namespace velmor::MacDaemonSubprocess {
namespace {

std::string detail(const ChildProcess::Exit& exit, std::optional<Duration> limit) {
    if (exit.overran && limit)
        return fmt::format("did not finish within {} s", *limit / 1s);
    const std::string_view said =
        Text::isValidUtf8(exit.errorOutput) ? Text::trimmed(exit.errorOutput) : "";
    return said.empty() ? fmt::format("exit {}", exit.status) : std::string(said);
}

MacCommandResult check(const ChildProcess::Result& exit, const std::string& executable,
                       const std::vector<std::string>& arguments,
                       std::optional<Duration> limit = std::nullopt) {
    const std::string_view name = Files::lastComponent(executable);
    if (!exit) {
        return std::unexpected(
            Failure{fmt::format("could not launch {}: {}", name, exit.error().description)});
    }
    if (exit->status == 0)
        return {};
    return std::unexpected(Failure{
        fmt::format("{} {}: {}", name, Text::joined(arguments, " "), detail(*exit, limit))});
}

} // namespace

MacCommandResult run(const std::string& executable, const std::vector<std::string>& arguments) {
    return check(ChildProcess::run(executable, arguments), executable, arguments);
}

void run(const std::string& executable, const std::vector<std::string>& arguments,
         Completion<MacCommandResult> done, std::optional<ChildProcess::TimeLimit> limit) {
    const std::optional<Duration> allowed = limit ? std::optional(limit->limit) : std::nullopt;
    ChildProcess::start(
        executable, arguments,
        [=](const ChildProcess::Result& exit) {
            done(check(exit, executable, arguments, allowed));
        },
        limit);
}

} // namespace velmor::MacDaemonSubprocess
