#pragma once

#include "VelmorPlatform/Scheduler.h"
#include "VelmorPlatform/SystemError.h"

#include <optional>
#include <string>
#include <vector>

/// Runs an executable, named by its path, without a shell. The child inherits the environment and
/// reads no input; its standard output is dropped and its error output collected as it comes.
namespace velmor::ChildProcess {

struct Exit {
    /// The exit status, or the number of the signal that ended the child.
    int status = 0;
    std::string errorOutput;
    /// Whether the child was ended for outlasting its time limit.
    bool overran = false;
};

/// How long a child may run, on the scheduler's clock.
struct TimeLimit {
    Scheduler& scheduler;
    Duration limit;
};

/// An error means that the child could not be started.
using Result = SystemResult<Exit>;

/// Blocks until the child has exited. One that outlasts `limit` is terminated, and killed when it
/// outlasts a short grace too; its exit then says `overran`, with a status that is never 0.
Result run(const std::string& executable, const std::vector<std::string>& arguments,
           std::optional<Duration> limit = std::nullopt);

/// Returns at once and calls `done` from the event loop. A child that outlasts `limit` is ended
/// as `run` ends it, on the limit's scheduler.
void start(const std::string& executable, const std::vector<std::string>& arguments,
           Completion<Result> done, std::optional<TimeLimit> limit = std::nullopt);

} // namespace velmor::ChildProcess
