#pragma once

#include "VelmorPlatform/Files.h"
#include "VelmorPlatform/Time.h"

#include <sys/types.h>

#include <string>
#include <vector>

namespace velmor {

/// A process that outlives whoever started it, as the leader of a session and a process group of
/// its own. What it starts stays in its group unless it leaves, and the process and its group are
/// ended together, as a supervisor ends a job. Process ids are reused, so it is known by its id
/// together with the moment it started.
struct DetachedProcess {
    /// Also the id of its group.
    pid_t id = 0;
    /// The boot, and the clock tick within it.
    std::string startTime;

    /// Starts `program` in a session of its own, with the null device for all three streams.
    /// `arguments` begins with the program's own name. `environment` holds "NAME=value" entries
    /// that the process gets beside the caller's own.
    static Files::Result<DetachedProcess> start(const std::string& program,
                                                std::vector<std::string> arguments,
                                                const std::vector<std::string>& environment = {});

    /// Whether the process, or anything left in its group, still runs.
    bool isRunning() const;

    /// Signals the whole group. Fails with `std::errc::no_such_process`, and signals nobody, once
    /// all of it has gone.
    Files::Result<> signal(int number) const;

    /// Terminates the group and blocks until all of it has gone. What outlasts `grace` is killed.
    Files::Result<> stop(Duration grace) const;

private:
    bool ownsGroup() const;
};

} // namespace velmor
