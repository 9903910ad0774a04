#pragma once

#include "VelmorPlatform/Files.h"
#include "VelmorPlatform/Time.h"

#include <sys/types.h>

#include <string>
#include <vector>

namespace velmor {

/// A process that outlives whoever started it. Process ids are reused, so it is known by its id
/// together with the moment it started.
struct DetachedProcess {
    pid_t id = 0;
    /// The boot, and the clock tick within it.
    std::string startTime;

    /// Starts `program` in a session of its own, with the null device for all three streams.
    /// `arguments` begins with the program's own name.
    static Files::Result<DetachedProcess> start(const std::string& program,
                                                std::vector<std::string> arguments);

    bool isRunning() const;

    /// Fails with `std::errc::no_such_process`, and signals nobody, once the process has gone.
    Files::Result<> signal(int number) const;

    /// Terminates the process and blocks until it has gone. One that outlasts `grace` is killed.
    Files::Result<> stop(Duration grace) const;
};

} // namespace velmor
