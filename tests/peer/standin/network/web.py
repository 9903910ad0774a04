"""The web services, joined straight to this host: pairing rendezvous and relay signaling."""

import asyncio
import contextlib
import http
import json
import re

import websockets

from ..clock import HOUR, now_ms
from ..service.lan import bind
from ..steering import command

PATH = re.compile(r"/v1/(pair|direct)/([0-9a-f]{64})/client/([\w-]{16,64})")
HELLO, OFFER, CONFIGURATION, ANSWER, CANDIDATE = (bytes([kind]) for kind in range(1, 6))
HTTPS_PORT = 443
LARGEST_MESSAGE = 65_536
HOST_UNAVAILABLE = 4005
# A flood stops by itself at whichever of these comes first.
FLOOD_WRITES = 1_000_000
FLOOD_SECONDS = 60
# Unmasked ping frames with 125 bytes each, the most that a control frame carries.
PINGS = (b"\x89\x7d" + bytes(125)) * 512
# Binary messages of 3 bytes each: a candidate's kind and an empty object.
SMALL_MESSAGES = b"\x82\x03\x05{}" * 8192


class Web:
    def __init__(self, sandbox, store, offers, switchboard):
        self._sandbox = sandbox
        self._store = store
        self._offers = offers
        self._switchboard = switchboard
        self._host_is_available = True
        self._ice_changes = {}
        self._answer_edits = []
        self._flooding = None
        self._flooded = {"writes": 0, "running": False}

    @property
    def url(self):
        port = self._store.ports["web"]
        return f"https://signal.{self._sandbox.domain}" + ("" if port == HTTPS_PORT else f":{port}")

    async def listen(self):
        await websockets.serve(
            self._serve, sock=bind(self._store, "web", self._sandbox.address, HTTPS_PORT),
            ssl=self._sandbox.tls(), process_request=self._admit, max_size=LARGEST_MESSAGE,
            close_timeout=0.1)

    async def _admit(self, path, _headers):
        match = PATH.fullmatch(path)
        if match and match[2] == self._store.identity.fingerprint.hex():
            invite = self._offers.open_invite()
            if match[1] == "direct" or (invite and match[3] == invite.rendezvous_token):
                return None
        return http.HTTPStatus.NOT_FOUND, [], b""

    async def _serve(self, socket):
        with contextlib.suppress(websockets.ConnectionClosed):
            if not self._host_is_available:
                await socket.close(HOST_UNAVAILABLE)
            elif self._flooding == "pings":
                # Reads nothing, so that the phone's pongs pile up on its side.
                socket.transport.pause_reading()
                await self._flood(socket, PINGS)
            elif PATH.fullmatch(socket.path)[1] == "pair":
                await self._serve_rendezvous(socket)
            else:
                await self._serve_signaling(socket)

    async def _serve_rendezvous(self, socket):
        carrier = _SocketCarrier(socket)
        connection = self._switchboard.accept("rendezvous", carrier)
        try:
            async for message in socket:
                connection.receive(message)
        finally:
            connection.lost()
            carrier.cancel()

    async def _serve_signaling(self, socket):
        if _payload(await socket.recv(), HELLO).hex() not in self._store.devices:
            return
        configuration = {"iceServers": self._sandbox.ice_servers(), "expiresAt": now_ms() + HOUR}
        await socket.send(CONFIGURATION + json.dumps(configuration | self._ice_changes).encode())

        # Slow to load, and most tests never come this far.
        from .relay import Relay

        offer = _payload(await socket.recv(), OFFER).decode()
        relay = Relay(self._switchboard)
        answer, candidates = await relay.answer(offer)
        for old, new in self._answer_edits:
            answer = answer.replace(old, new)
        await socket.send(ANSWER + answer.encode())
        for candidate in [*candidates, {"candidate": None}]:
            await socket.send(CANDIDATE + json.dumps(candidate).encode())
        if self._flooding == "binary":
            reader = asyncio.create_task(self._add_candidates(socket, relay))
            await relay.opened()
            await self._flood(socket, SMALL_MESSAGES)
            reader.cancel()
        else:
            await self._add_candidates(socket, relay)

    @staticmethod
    async def _add_candidates(socket, relay):
        with contextlib.suppress(websockets.ConnectionClosed):
            async for message in socket:
                await relay.add_candidate(json.loads(_payload(message, CANDIDATE)))

    async def _flood(self, socket, frames):
        """Writes the frames again and again, as fast as the phone takes them, until the phone
        goes or the flood's bounds are reached."""
        flooded = self._flooded = {"writes": 0, "running": True, "phone_left": False}
        clock = asyncio.get_running_loop().time
        deadline = clock() + FLOOD_SECONDS
        try:
            while flooded["writes"] < FLOOD_WRITES and clock() < deadline:
                socket.transport.write(frames)
                await socket.drain()
                # drain() returns at once while the transport takes more, and over TLS a write that
                # finds the connection reset only schedules its end: the transport reads as closing
                # only once the loop has run that. Without this turn the flood would spin on a dead
                # socket to its bounds, deaf to the commands meanwhile.
                await asyncio.sleep(0)
                if socket.transport.is_closing():
                    flooded["phone_left"] = True
                    return
                flooded["writes"] += 1
        except websockets.ConnectionClosed:
            flooded["phone_left"] = True
            raise
        finally:
            flooded["running"] = False

    @command
    def shape_web(self, host_available=True, ice_configuration=None, answer_edits=None,
                  flood=None):
        """`ice_configuration` replaces keys of the one that signaling hands out; each pair of
        `answer_edits` replaces a text of the relay's answer. A `flood` of "pings" writes ping
        frames as soon as a web socket opens and reads nothing; one of "binary" writes 3-byte
        messages once the relay's data channel is open."""
        self._host_is_available = host_available
        self._ice_changes = ice_configuration or {}
        self._answer_edits = answer_edits or []
        self._flooding = flood

    @command
    def web_flood(self):
        """Whether a flood is running, how many writes it has made, and whether it ended because
        the phone left rather than at its bounds."""
        return self._flooded


class _SocketCarrier:
    def __init__(self, socket):
        self._unsent = asyncio.Queue()
        self._writer = asyncio.create_task(self._drain(socket))

    def write(self, data):
        for at in range(0, len(data), LARGEST_MESSAGE):
            self._unsent.put_nowait(data[at:at + LARGEST_MESSAGE])

    def close(self):
        self._unsent.put_nowait(None)

    def cancel(self):
        self._writer.cancel()

    async def _drain(self, socket):
        with contextlib.suppress(websockets.ConnectionClosed):
            while data := await self._unsent.get():
                await socket.send(data)
            await socket.close()


def _payload(message, kind):
    if message[:1] != kind:
        raise ValueError(f"expected a signaling message of kind {kind[0]}")
    return message[1:]
