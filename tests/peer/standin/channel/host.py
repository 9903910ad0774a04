"""The host's end of one channel, from the first byte to the close frame."""

from ..schema import pb, unwrap, wrap
from . import frames, handshake
from .frames import ChannelError, Lane, require
from .lanes import check_lane, decode_frame
from .names import clean_device_name


class HostChannel:
    """Serves a pairing or a reconnect, whichever the device begins.

    Its owner provides `write(data)`, `open_invite()` (None when there is none to take) and
    `paired_key(device_id)`, and hears of `pairing_began()`, `established()`, `named()` and
    `record_received(lane, payload, frame)`.
    """

    def __init__(self, identity, owner, accepts_device_info=True):
        self._identity = identity
        self._owner = owner
        self._accepts_device_info = accepts_device_info
        self._buffer = bytearray()
        self._host_confirmed = False
        self._device_confirmed = False
        self.agreement = None
        self.is_pairing = False
        self.is_established = False
        self.is_closed = False
        self.device_id = b""
        self.device_key = b""
        self.device_name = ""

    def receive(self, data):
        """Raises ChannelError, after which the channel is closed."""
        self._buffer += data
        try:
            while not self.is_closed and (body := frames.take_body(self._buffer, self._cap())):
                if body[1] == frames.HANDSHAKE:
                    self._receive_handshake(decode_frame(body[2:]))
                else:
                    self._receive_sealed(body)
        except ChannelError:
            self.is_closed = True
            raise

    def confirm(self):
        """The host's user found the words equal."""
        self._host_confirmed = True
        self._establish_when_agreed()

    def decline(self):
        self._send_handshake(self.agreement.confirmation(False))
        self.is_closed = True

    def send(self, lane, payload):
        assert self.is_established
        if not self.is_closed:
            self._owner.write(self.agreement.cipher.seal(frames.RECORD, lane, payload))

    def close(self):
        if self.is_established and not self.is_closed:
            self._owner.write(self.agreement.cipher.seal(frames.CLOSE, Lane.CONTROL, b""))
        self.is_closed = True

    def _cap(self):
        return frames.RECORD_BODY_CAP if self.is_established else frames.HANDSHAKE_BODY_CAP

    def _receive_handshake(self, frame):
        kind, body = unwrap(frame)
        if kind == "pairing_offer" and not self.agreement:
            self._show_offer()
        elif kind == "handshake_init" and not self.agreement:
            self.device_id, self.device_key = body.device.device_id, body.identity_public_key
            if body.pairing_secret_proof:
                self._begin_pairing(body)
            else:
                self._begin_reconnect(body)
        elif kind == "pairing_confirmation" and self.agreement and not self._device_confirmed:
            self.agreement.check_confirmation(body)
            self._device_confirmed = True
            self._establish_when_agreed()
        else:
            raise ChannelError(f"unexpected handshake message {kind}")

    def _show_offer(self):
        invite = self._owner.open_invite() or self._reject()
        self._send_handshake(pb.PairingOffer(host_identity_public_key=self._identity.public_key,
                                             pairing_id=invite.pairing_id,
                                             expires_at_unix_ms=invite.expires_at_unix_ms))

    def _begin_pairing(self, init):
        invite = self._owner.open_invite()
        if not invite or init.pairing_id != invite.pairing_id:
            self._reject()
        signed = handshake.authenticate(init, self._identity.public_key, handshake.PAIRING)
        secret = handshake.proven_secret(init, signed, invite.secrets) or self._reject()
        self.is_pairing = True
        self._respond(init, secret)
        self._owner.pairing_began()

    def _begin_reconnect(self, init):
        require(init.pairing_id == self.device_id, "a reconnect must name its device")
        handshake.authenticate(init, self._identity.public_key, handshake.RECONNECT)
        require(self._owner.paired_key(self.device_id) == self.device_key, "device is not paired")
        self._host_confirmed = True
        self._respond(init)

    def _respond(self, init, secret=None):
        self.agreement = handshake.Agreement(self._identity, init, secret)
        self._send_handshake(self.agreement.response(self._accepts_device_info))

    def _reject(self):
        complaint = "pairing credential rejected"
        self._send_handshake(pb.Error(code=pb.ERROR_CODE_INVALID, message=complaint))
        raise ChannelError(complaint)

    def _establish_when_agreed(self):
        if self._host_confirmed and self._device_confirmed and not self.is_established:
            self._send_handshake(self.agreement.confirmation(True))
            self.is_established = True
            self._owner.established()

    def _send_handshake(self, body):
        self._owner.write(frames.handshake_frame(wrap(pb.Frame, body).SerializeToString()))

    def _receive_sealed(self, body):
        require(self.agreement, "a record before the keys")
        lane, payload = self.agreement.cipher.open(body)
        frame = decode_frame(payload)
        if lane == Lane.CONTROL and body[1] == frames.RECORD and frame.HasField("device_info"):
            self.device_name = clean_device_name(frame.device_info.name)
            self._owner.named()
            return
        require(self.is_established, "a record before both confirmations")
        if body[1] == frames.CLOSE:
            require(not payload, "a close frame with a payload")
            self.is_closed = True
        else:
            check_lane(lane, frame)
            self._owner.record_received(lane, payload, frame)
