#pragma once

#include "channel/frame.h"
#include "crypto/channel.h"

namespace velmor::core::channel {

using RecordCipher = crypto::channel::SessionChannel;

/// Fails with `RecordPayloadTooLarge`.
Result<> check_payload_size(std::size_t size);

/// Seals a payload of an allowed size into a whole frame, compressed first on the two terminal
/// lanes. This uses up one sequence number.
Result<Bytes> encrypt_record(RecordCipher& cipher, RecordChannel lane, bool close,
                             ByteSpan payload);

/// Gives the payload as it was before sealing and compression.
Result<Bytes> open_record(RecordCipher& cipher, const frame::RecordFrame& record);

} // namespace velmor::core::channel
