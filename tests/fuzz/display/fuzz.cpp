// The input is tried as a forged envelope, and as the plaintext of a real one.

#include "crypto/notification_display.h"
#include "ffi/notification.h"

#include <cstdlib>

using namespace velmor::core;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Bytes input(data, data + size);
    const Bytes private_key(32, 7);
    const Bytes public_key =
        crypto::to_bytes(*crypto::notification_display_public_key(private_key));
    const ffi::NotificationDisplayMetadata metadata{"host-one", "event-one", "activity", 1,
                                                    2,          "thread-1",  "collapse"};
    if (ffi::decrypt_notification_display(private_key, metadata, public_key, input))
        std::abort();

    const auto sealed = crypto::seal_notification_display(
        public_key, {2, "host-one", "event-one", "activity", 1, 2, "thread-1", "collapse"}, input);
    if (!sealed)
        return 0;
    const Bytes ephemeral = crypto::to_bytes(sealed->ephemeral_public_key);
    const auto alert =
        ffi::decrypt_notification_display(private_key, metadata, ephemeral, sealed->sealed_context);
    const auto activity = ffi::decrypt_live_activity_display(private_key, metadata, ephemeral,
                                                             sealed->sealed_context);
    // Every activity can be shown as an alert too.
    if (activity && (!alert || alert->summary != activity->display.summary))
        std::abort();
    return 0;
}
