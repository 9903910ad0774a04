"""What a device may send on each lane."""

import warnings

from google.protobuf.message import DecodeError

from ..schema import pb, unwrap
from .frames import Lane, require

DEVICE_CONTROL_BODIES = frozenset("""
    hello session_open transport_commit foreground_resume_complete reconnect client_presence
    unpair_device browse_roots browse_dir create_workspace refresh_engines start_agent pane_op
    harness_switch_request harness_request install_hooks uninstall_hooks tamlo_update update_daemon
    subscribe unsubscribe input resize terminal_scroll terminal_submit terminal_history_request
    clear_attention decision consent file_begin file_chunk file_end journal_request
    register_push register_activity register_activity_start chat_subscribe chat_send
    repo_status repo_diff repo_log media_upload_start media_upload_chunk media_upload_finish
    media_upload_cancel media_read media_list host_image_request""".split())
NEVER_OFF_CONTROL = {"foreground_resume_complete", "terminal_history_request", "terminal_history"}


def decode_frame(payload):
    """The envelope in a payload; one without a body when the bytes are opaque."""
    try:
        # The library only warns of bytes that it leaves unread.
        with warnings.catch_warnings(action="error"):
            return pb.Frame.FromString(payload)
    except (DecodeError, RuntimeWarning, SystemError):
        return pb.Frame()


def check_lane(lane, frame):
    kind, _ = unwrap(frame)
    if lane == Lane.CONTROL:
        require(kind in DEVICE_CONTROL_BODIES, f"{kind} is not allowed on the control lane")
    else:
        require(kind not in NEVER_OFF_CONTROL, f"{kind} is not allowed on this lane")
