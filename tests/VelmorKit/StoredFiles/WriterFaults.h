#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velmor::testing {

/// What a traced writer did to the file system, in order: "fsync file", "fsync folder", "publish"
/// (a rename or a link), "write".
using FileEvents = std::vector<std::string>;

/// Runs `body` in a child process that is traced through its system calls, and kills it with
/// SIGKILL as it reaches call `step` (entering or leaving, across all its threads). Gives the
/// number of steps that the child took, which is fewer than `step` when it ended first, together
/// with the file events that it went through. A step past the end lets the child finish.
struct TracedRun {
    int steps = 0;
    bool finished = false;
    FileEvents events;
};
TracedRun runKilledAt(int step, const std::function<void()>& body);

/// Runs `body` in a child process, in a mount namespace of its own where `folder` is a new file
/// system of a few pages, and gives back what it returned. Nothing when such namespaces aren't
/// allowed here. `body` may fill the file system and expect a write to fail.
std::optional<std::string> onSmallDisk(const std::string& folder,
                                       const std::function<std::string()>& body);

/// Writes to a new file in `folder` until no space is left.
void fillDisk(const std::string& folder);

} // namespace velmor::testing
