"""The answering end of one WebRTC data channel, as the carrier of a connection."""

import asyncio

import aiortc
import aiortc.sdp

LABEL = "velmor-v1"
LARGEST_MESSAGE = 16_384
CANDIDATE_PREFIX = "candidate:"


class Relay:
    def __init__(self, switchboard):
        self._switchboard = switchboard
        self._channel = None
        self._connection = None
        self._closing = None
        self._trickled = []
        # Without an explicit, empty list the library would ask a public STUN server.
        self._peer = aiortc.RTCPeerConnection(aiortc.RTCConfiguration(iceServers=[]))
        self._peer.on("datachannel", self._adopt)
        self._peer.on("connectionstatechange", self._state_changed)

    async def answer(self, offer):
        """Returns the answer, and the candidates that were taken out of it to be trickled."""
        await self._peer.setRemoteDescription(aiortc.RTCSessionDescription(offer, "offer"))
        await self._peer.setLocalDescription(await self._peer.createAnswer())
        kept, candidates = [], []
        for line in self._peer.localDescription.sdp.splitlines(keepends=True):
            if line.startswith("a=" + CANDIDATE_PREFIX):
                candidates.append({"candidate": line[2:].strip(), "sdpMid": self._peer.sctp.mid,
                                   "sdpMLineIndex": 0})
            elif not line.startswith("a=end-of-candidates"):
                kept.append(line)
        return "".join(kept), candidates

    async def opened(self, limit=30):
        """Waits for the data channel to open, for `limit` seconds at most."""
        for _ in range(int(limit / 0.01)):
            if self._channel and self._channel.readyState == "open":
                return
            await asyncio.sleep(0.01)

    async def add_candidate(self, trickled):
        text = trickled["candidate"]
        candidate = text and aiortc.sdp.candidate_from_sdp(text.removeprefix(CANDIDATE_PREFIX))
        if candidate:
            self._trickled.append(candidate)
        await self._peer.sctp.transport.transport.addRemoteCandidate(candidate)

    @property
    def phone_candidate(self):
        """The type of the phone's candidate in the pair that ICE chose, "" before there is one."""
        # aiortc keeps the chosen pair to its ICE library. A pair found by a check before the
        # candidate was trickled names it "prflx", so the type is the trickled one's, where known.
        chosen = self._peer.sctp.transport.transport._connection._nominated.get(1)
        if not chosen:
            return ""
        found = chosen.remote_candidate
        return next((candidate.type for candidate in self._trickled
                     if (candidate.ip, candidate.port) == (found.host, found.port)), found.type)

    def write(self, data):
        if self._channel.readyState == "open":
            for at in range(0, len(data), LARGEST_MESSAGE):
                self._channel.send(data[at:at + LARGEST_MESSAGE])

    def close(self):
        # The channel goes first: its end is announced to the phone, after what was written.
        self._channel.close()

    def _adopt(self, channel):
        if channel.label != LABEL or not channel.ordered or self._channel:
            channel.close()
            return
        self._channel = channel
        self._connection = self._switchboard.accept("relay", self)
        channel.on("message", self._connection.receive)
        channel.on("close", self._end)

    def _state_changed(self):
        if self._peer.connectionState in ("failed", "closed"):
            self._end()

    def _end(self):
        if self._connection:
            self._connection.lost()
        self._closing = self._closing or asyncio.ensure_future(self._peer.close())
