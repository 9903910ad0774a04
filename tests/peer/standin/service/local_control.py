"""The control socket of the menu-bar application: one request and one answer a connection."""

import asyncio
import os
import signal

from google.protobuf.message import DecodeError

from ..channel.frames import length_prefixed
from ..schema import pb, to_json, unwrap, wrap
from ..steering import command
from .misbehaviour import Misbehaviour
from .refusal import Refusal

FRAME_CAP = 1 << 20
MODES = {"refuse", "stall", "wrong_id", "garbage", "empty", "oversized", "hang_up", "truncate",
         "die"}


class LocalControl:
    def __init__(self, catalog, offers, switchboard):
        self._catalog = catalog
        self._offers = offers
        self._switchboard = switchboard
        self._requests = []
        self._misbehaviour = Misbehaviour()
        self._released = asyncio.Event()
        self._pending = {}

    async def listen(self, path):
        await asyncio.start_unix_server(self._serve, path)
        path.chmod(0o600)

    async def _serve(self, reader, writer):
        try:
            length = int.from_bytes(await reader.readexactly(4))
            if 0 < length <= FRAME_CAP:
                request = pb.LocalRequest.FromString(await reader.readexactly(length))
                await self._reply(request, writer)
        except (asyncio.IncompleteReadError, asyncio.CancelledError, ConnectionError, DecodeError):
            pass
        writer.close()

    async def _reply(self, request, writer):
        kind, body = unwrap(request)
        self._requests.append(to_json(request))
        mode = self._misbehaviour.mode_for(kind)
        try:
            if mode == "refuse":
                raise self._misbehaviour.refusal()
            answer = self._answer(kind, body)
        except Refusal as refusal:
            answer = refusal.error
        response = wrap(pb.LocalResponse, answer, in_reply_to=request.id + (mode == "wrong_id"))

        if mode == "stall":
            await self._released.wait()
        writer.write(_spoil(length_prefixed(response.SerializeToString()), mode))
        await writer.drain()
        if mode == "die":
            os.kill(os.getpid(), signal.SIGKILL)

    def _answer(self, kind, body):
        match kind:
            case "status":
                return pb.LocalStatus(snapshot=self._catalog.snapshot,
                                      devices=self._switchboard.describe_devices(), **self._pending)
            case "pair_start":
                return self._offers.start()
            case "pair_view":
                return self._offers.view(body.pairing_id)
            case "pair_confirm":
                return self._offers.confirm(body.pairing_id, body.device_fingerprint)
            case "pair_cancel":
                return self._offers.cancel(body.pairing_id)
            case "revoke_device":
                self._switchboard.revoke(body.device_id)
                return pb.LocalOutcome(op=kind, outcome="revoked")
            case "tamlo_update":
                return pb.LocalOutcome(op=kind, outcome=self._catalog.update_tamlo())
            case "install_hooks":
                return pb.LocalOutcome(op=kind, outcome=self._catalog.install_hooks(body))
            case "uninstall_hooks":
                return pb.LocalOutcome(op=kind, outcome=self._catalog.uninstall_hooks(body))
        raise Refusal(pb.ERROR_CODE_INVALID, "a request without a body")

    @command
    def misbehave(self, mode, **limits):
        """In every mode but "refuse" the request is carried out and only its answer suffers."""
        assert mode == "none" or mode in MODES, mode
        self._misbehaviour = Misbehaviour(mode, **limits)

    @command
    def release(self):
        """Sends the answers that were stalled so far."""
        self._released.set()
        self._released = asyncio.Event()

    @command
    def local_requests(self):
        return self._requests

    @command
    def set_pending(self, engines=False, usage=False):
        self._pending = {"engines_pending": engines, "usage_pending": usage}


def _spoil(frame, mode):
    match mode:
        case "garbage":
            return length_prefixed(b"\xff" * 32)
        case "empty":
            return length_prefixed(b"")
        case "oversized":
            return (FRAME_CAP + 1).to_bytes(4)
        case "hang_up":
            return b""
        case "truncate" | "die":
            return frame[:4 + (len(frame) - 4) // 2]
    return frame
