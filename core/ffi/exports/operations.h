#pragma once

// Every object and function that the generated exports call.

#include "ffi/device_channel.h"
#include "ffi/device_identity.h"
#include "ffi/frames.h"
#include "ffi/guards/chat_projection.h"
#include "ffi/guards/chat_submission.h"
#include "ffi/guards/harness_session.h"
#include "ffi/guards/harness_switch.h"
#include "ffi/guards/hook_versions.h"
#include "ffi/guards/media_read.h"
#include "ffi/guards/media_upload.h"
#include "ffi/guards/registration.h"
#include "ffi/guards/session_continuity.h"
#include "ffi/guards/terminal_attachment.h"
#include "ffi/local_control.h"
#include "ffi/notification.h"
#include "ffi/pairing.h"
