#pragma once

#include "VelmorKit/Mac/Service/MacCommandResult.h"
#include "VelmorPlatform/ChildProcess.h"

#include <vector>

/// Runs the service's own executable, and turns its exit into success or one readable error.
namespace velmor::MacDaemonSubprocess {

using Failure = MacCommandFailure;

/// Blocks until the child has exited.
MacCommandResult run(const std::string& executable, const std::vector<std::string>& arguments);

/// A child that outlasts `limit` is ended, and fails.
void run(const std::string& executable, const std::vector<std::string>& arguments,
         Completion<MacCommandResult> done,
         std::optional<ChildProcess::TimeLimit> limit = std::nullopt);

} // namespace velmor::MacDaemonSubprocess
