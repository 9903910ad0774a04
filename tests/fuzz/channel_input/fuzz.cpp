// The first byte picks who receives the rest, and at which stage.

#include "channel/lane_rules.h"
#include "core/channel/fixtures/ends.h"

#include <cstdlib>

using namespace velmor::core;
using namespace velmor::core::channel;

namespace {

/// Without the keys nobody can make a channel yield a record, and any refusal closes it.
void feed(SessionChannel& channel, ByteSpan input) {
    const std::size_t half = input.size() / 2;
    const bool accepted =
        channel.receive_bytes(input.first(half)) && channel.receive_bytes(input.subspan(half));
    if (!accepted && channel.state() != ChannelState::Closed)
        std::abort();
    for (const ChannelEvent& each : take_events(channel)) {
        if (std::holds_alternative<event::Record>(each))
            std::abort();
    }
}

/// A peer that does have the keys can seal anything at all.
void open_as_compressed(ByteSpan plaintext) {
    RecordCipher cipher{crypto::Key(), crypto::Key()};
    const frame::RecordHeader header{.lane = RecordChannel::Patch, .compressed = true};
    Bytes sealed;
    cipher.encrypt(plaintext, frame::associated_data(header), sealed).value();
    const auto payload = open_record(cipher, {header, sealed});
    if (!payload)
        return;
    if (payload->size() > max_record_payload)
        std::abort();
    std::ignore = validate_optional_body_lane(*payload, header.lane, Direction::HostToDevice);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const ByteSpan input(data + 1, size - 1);
    const bool to_host = data[0] & 1;
    const bool established = data[0] & 2;
    const int road = data[0] >> 2 & 3;
    if (road == 3) {
        open_as_compressed(input);
        return 0;
    }
    Ends ends = established ? Ends::established(Road(road)) : Ends::start(Road(road));
    feed(to_host ? ends.host : ends.device, input);
    return 0;
}
