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

/// Runs `body` in a child process and gives back what it returned. `body` calls `makeFull` with
/// true where the disk is to be full, and with false to have the room back. Where the child may
/// make user and mount namespaces, `folder` is a new file system there of a few pages, which is
/// filled; elsewhere the child may add no further byte to any file while the disk is full.
std::string
onFullDisk(const std::string& folder,
           const std::function<std::string(const std::function<void(bool)>& makeFull)>& body);

} // namespace velmor::testing
