#pragma once

// Between interface records and the wire messages that they mirror. Fields and cases are matched by
// name, texts and bytes are moved, and nothing is checked. Nested types need no entry of their own.

#include "ffi/records.h"
#include "wire/messages.h"

#include <optional>

namespace velmor::core::ffi {

wire::Frame to_wire(WireFrame&& frame);
wire::local_request::Body to_wire(LocalRequestBody&& body);
wire::HelloAck to_wire(HelloAck ack);
wire::ChatItem to_wire(ChatItem item);

/// An absent reason becomes `Unspecified`.
wire::Error to_wire(ErrorFrame error);

// On the way in, a number that an enum has no name for becomes its first value, but `UsageError`
// for a usage status and absent for an error's reason. `used_permille` is clamped to 1000.

/// Nothing for the kinds that belong to the device channel's own handshake.
std::optional<FrameBody> from_wire(wire::frame::Body&& body);

CatalogSnapshot from_wire(wire::CatalogSnapshot&& snapshot);
ErrorFrame from_wire(wire::Error&& error);
LocalDevice from_wire(wire::LocalDevice&& device);
LocalPairOffer from_wire(wire::LocalPairOffer&& offer);

} // namespace velmor::core::ffi
