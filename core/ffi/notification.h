#pragma once

#include "base/error.h"
#include "ffi/records.h"

namespace velmor::core::ffi {

FfiResult<NotificationDisplayKeypair> generate_notification_display_keypair();

/// Opens the sealed texts of an alert, or the display part of an activity. Every refusal is the one
/// error `NotificationDisplay`. The private key is wiped before the call returns.
FfiResult<NotificationDisplayContext>
decrypt_notification_display(Bytes private_key, const NotificationDisplayMetadata& metadata,
                             const Bytes& ephemeral_public_key, const Bytes& sealed_context);

/// The same for a push of the category "activity", which must name its exact source.
FfiResult<LiveActivityDisplayContext>
decrypt_live_activity_display(Bytes private_key, const NotificationDisplayMetadata& metadata,
                              const Bytes& ephemeral_public_key, const Bytes& sealed_context);

} // namespace velmor::core::ffi
