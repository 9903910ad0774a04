"""One device's byte stream, whatever carries it, with the channel on top."""

from ..channel.frames import ChannelError, Lane
from ..channel.host import HostChannel
from ..channel.keys import sha256
from ..schema import pb, wrap


class Connection:
    """Its carrier provides `write(data)` and `close()`, and calls `receive` and `lost`.

    A `bare` connection only collects its records; the others hand their frames to the switchboard.
    """

    def __init__(self, switchboard, number, route, carrier, bare, accepts_device_info):
        self._switchboard = switchboard
        self._store = switchboard.store
        self._offers = switchboard.offers
        self._carrier = carrier
        self._bare = bare
        self._error = ""
        self._held = None
        self.number = number
        self.route = route
        self.channel = HostChannel(self._store.identity, self, accepts_device_info)
        self.records = []
        self.is_open = True

    @property
    def device_id(self):
        return self.channel.device_id.hex()

    @property
    def is_live(self):
        return self.is_open and self.channel.is_established

    def send(self, body, lane=Lane.CONTROL):
        self.channel.send(lane, wrap(pb.Frame, body).SerializeToString())

    def receive(self, data):
        if self._held is not None:
            self._held.append(lambda: self.receive(data))
            return
        try:
            self.channel.receive(data)
        except ChannelError as error:
            self._error = str(error)
        if self.channel.is_closed:
            self.hang_up()

    def close(self):
        """Ends it with a close frame."""
        self.channel.close()
        self.hang_up()

    def hang_up(self):
        """Ends it without a word. What was written before is still delivered."""
        if self.is_open:
            self._carrier.close()
            self.lost()

    def lost(self):
        if self.is_open:
            self.is_open = False
            self.channel.is_closed = True
            self._offers.connection_ended(self)
            self._switchboard.on_lost(self)

    def freeze(self):
        """Holds back all bytes in both directions, as a stalled network does."""
        self._held = self._held or []

    def thaw(self):
        held, self._held = self._held or [], None
        for step in held:
            step()

    def describe(self):
        agreement = self.channel.agreement
        return {
            "connection": self.number,
            "route": self.route,
            "open": self.is_open,
            "pairing": self.channel.is_pairing,
            "established": self.channel.is_established,
            "error": self._error,
            "device_id": self.device_id,
            "device_name": self.channel.device_name,
            "device_fingerprint": sha256(self.channel.device_key).hex() if agreement else "",
            "transcript_hash": agreement.transcript_hash.hex() if agreement else "",
            "words": agreement.words if agreement else [],
            "phone_candidate": getattr(self._carrier, "phone_candidate", ""),
        }

    # What the channel asks of its owner.

    def write(self, data):
        if self._held is not None:
            self._held.append(lambda: self.write(data))
        elif self.is_open:
            self._carrier.write(data)

    def open_invite(self):
        return self._offers.open_invite()

    def paired_key(self, device_id):
        device = self._store.devices.get(device_id.hex())
        return device and bytes.fromhex(device.public_key)

    def pairing_began(self):
        self._offers.claim(self)

    def established(self):
        if self.channel.is_pairing:
            self._offers.complete()

    def named(self):
        if self.is_live and self.channel.device_name:
            self._store.devices[self.device_id].label = self.channel.device_name
            self._store.save()

    def record_received(self, lane, payload, frame):
        if self._bare:
            self.records.append({"lane": lane.name.lower(), "payload": payload.hex()})
        elif lane == Lane.CONTROL:
            self._switchboard.on_frame(self, frame)
