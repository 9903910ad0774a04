#pragma once

#include <iosfwd>

namespace velmor::core::wire {

/// Writes a message or a oneof as one line under the schema's names, for a person who is debugging:
/// `Frame { seq: 3, body: Some(BrowseDir(BrowseDir { path: "/a" })) }`. Returns false if the sink
/// refused a write; nothing is written after that.
///
/// Every field is shown in full, keys and pairing secrets included. Never log this text.
template <class Value>
bool readable_text(const Value& value, std::ostream& sink);

} // namespace velmor::core::wire
