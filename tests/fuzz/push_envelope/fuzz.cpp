// Reads the input as the "velmor" dictionary of a push, for an alert and for a live activity.
// Whatever is accepted must hold within the envelope's bounds.

#include "VelmorKit/Push/NotificationLockScreen.h"

#include <cstdlib>

using namespace velmor;

namespace {

constexpr double now = 1'800'000'000;

void check(const nlohmann::json& payload, NotificationDisplayEnvelope::Purpose purpose) {
    try {
        const NotificationDisplayEnvelope envelope(payload, now, purpose);
        const auto& metadata = envelope.metadata;
        const bool holds = envelope.ephemeralKey.size() == 32 && envelope.ciphertext.size() >= 28 &&
                           envelope.ciphertext.size() <= 1'052 &&
                           metadata.createdAtUnixSeconds != 0 &&
                           metadata.expiresAtUnixSeconds > metadata.createdAtUnixSeconds &&
                           double(metadata.expiresAtUnixSeconds) > now &&
                           metadata.hostId.size() >= 8 && metadata.threadId.size() <= 64;
        if (!holds)
            std::abort();
    } catch (const NotificationDisplayEnvelope::Malformed&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto payload = nlohmann::json::parse(data, data + size, nullptr, false);
    if (payload.is_discarded())
        return 0;
    check(payload, NotificationDisplayEnvelope::Purpose::alert);
    check(payload, NotificationDisplayEnvelope::Purpose::activity);
    return 0;
}
