#pragma once

#include <optional>
#include <string>

/// What tells one installed build of the application from another, so that an update can be
/// noticed at launch: the version and the code of both executables.
namespace velmor::MacAppIdentity {

/// The version, then "+" and each executable's hash that can be had.
std::string identity(const std::string& shortVersion,
                     const std::optional<std::string>& appExecutable,
                     const std::string& bundledDaemonExecutable);

/// The build id that the linker wrote into an executable, a hash of its code, in lower-case
/// hexadecimal. Nothing for a file without one, such as a script, or one that can't be read.
std::optional<std::string> cdHash(const std::string& executable);

} // namespace velmor::MacAppIdentity
