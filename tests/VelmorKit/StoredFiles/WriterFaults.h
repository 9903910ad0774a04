#pragma once

#include <functional>
#include <string>
#include <vector>

namespace velmor::testing {

/// What a traced writer did to the file system, in order: "fsync file", "fsync folder", "publish"
/// (a rename or a link), "write".
using FileEvents = std::vector<std::string>;

/// What a traced child went through.
struct TracedRun {
    /// Its stops at entering or leaving a system call, across all its threads.
    int steps = 0;
    /// Whether it ended of itself, and well.
    bool finished = false;
    FileEvents events;
};

/// Whether this process may trace its children.
bool isTracingAllowed();

/// Runs `body` in a child process that is traced through its system calls, and kills it with
/// SIGKILL at step `step`. A step past the end lets the child finish.
TracedRun runKilledAt(int step, const std::function<void()>& body);

/// Runs `body` in a child process and gives back what it returned. `body` calls `makeFull` with
/// true where the disk is to be full, and with false to have the room back. Where the child may
/// make user and mount namespaces, `folder` is a new file system there of a few pages, which is
/// filled; elsewhere the child may add no further byte to any file while the disk is full.
std::string
onFullDisk(const std::string& folder,
           const std::function<std::string(const std::function<void(bool)>& makeFull)>& body);

} // namespace velmor::testing
