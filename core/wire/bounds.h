#pragma once

// A message that decodes is not yet believed. Every check here stops at the first broken bound and
// fails with `WireBodyBound`, which names the bound and never the value. Lengths are in bytes.

#include "base/error.h"
#include "wire/messages.h"

#include <cstddef>
#include <string_view>

namespace velmor::core::wire {

/// Checks a received body by its kind. Kinds that have no bounds pass, whatever they hold.
Result<> validate_body_bounds(const frame::Body& body);

/// Whether `validate_body_bounds` looks into a body that holds alternative `kind` of
/// `frame::Body`. A kind that it doesn't look into passes whatever the body holds.
bool body_kind_has_bounds(std::size_t kind);

Result<> validate_catalog_snapshot(const CatalogSnapshot& snapshot);
Result<> validate_peer(const Peer& peer);
Result<> validate_daemon_status(const DaemonStatus& status);

/// An agent profile's folder must be absolute, without NUL and without "." or ".." parts.
Result<> validate_profile_path(std::string_view path);

/// For a text that is shown: at most `bound` bytes, and no control or format character, with which
/// a peer could hide or reorder what the user reads. `label` must be a static text.
Result<> bounded_control_free_text(std::string_view text, std::size_t bound,
                                   std::string_view label);

bool peer_hostname_bound_holds(std::string_view hostname);
bool peer_path_bound_holds(std::size_t length);

} // namespace velmor::core::wire
