#pragma once

#include <optional>
#include <string>

namespace velmor::CodeIdentity {

/// What tells one build of an executable from another: its SHA-256, in lower-case hexadecimal.
/// Nothing when the file can't be read.
std::optional<std::string> hash(const std::string& executable);

} // namespace velmor::CodeIdentity
