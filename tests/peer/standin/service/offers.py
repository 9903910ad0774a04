"""The host's one pairing offer, from the invite to the stored device."""

from ..channel.invite import Invite
from ..channel.keys import sha256
from ..clock import SECOND, now_ms
from ..schema import pb, to_json
from ..steering import command
from .refusal import Refusal

LIFETIME_SECONDS = 300
WAITING, CONFIRM = pb.LOCAL_PAIR_PHASE_WAITING, pb.LOCAL_PAIR_PHASE_CONFIRM
PAIRED, ENDED = pb.LOCAL_PAIR_PHASE_PAIRED, pb.LOCAL_PAIR_PHASE_ENDED


class Offers:
    """An offer serves the first device that proves its secret. A new one ends the one before."""

    def __init__(self, store):
        self._store = store
        self._invite = None
        self._phase = ENDED
        self._ended_reason = ""
        self._claimant = None
        self._lifetime_seconds = LIFETIME_SECONDS
        self._hint = None
        self._confirms_by_itself = False
        self.lan_address = ""
        self.has_rendezvous = False

    def start(self):
        self._end("replaced by a newer offer")
        self._invite = Invite(self._store.identity.public_key, self._hint or self.lan_address,
                              now_ms() // SECOND + self._lifetime_seconds)
        self._phase, self._claimant = WAITING, None
        return self._view()

    def view(self, pairing_id):
        self._select(pairing_id)
        return self._view()

    def confirm(self, pairing_id, device_fingerprint):
        """The offer stays unconfirmed until the device's user has agreed as well."""
        self._select(pairing_id)
        if self._phase != CONFIRM:
            raise Refusal(pb.ERROR_CODE_STALE, "no device is waiting to be confirmed")
        if device_fingerprint != self._view().device_fingerprint:
            raise Refusal(pb.ERROR_CODE_INVALID, "the fingerprint is not this device's")
        self._claimant.channel.confirm()
        return self._view()

    def cancel(self, pairing_id):
        self._select(pairing_id)
        self._end("cancelled")
        return self._view()

    def open_invite(self):
        self._expire_when_due()
        return self._invite if self._phase == WAITING else None

    def claim(self, connection):
        self._phase, self._claimant = CONFIRM, connection
        if self._confirms_by_itself:
            connection.channel.confirm()

    def complete(self):
        channel = self._claimant.channel
        self._phase = PAIRED
        self._store.add_device(channel.device_id.hex(), channel.device_key.hex(),
                               channel.device_name)

    def connection_ended(self, connection):
        if connection is self._claimant:
            self._end("the device left before confirming")

    def _select(self, pairing_id):
        if not self._invite or pairing_id != self._invite.pairing_id.hex():
            raise Refusal(pb.ERROR_CODE_NOT_FOUND, "no such pairing offer")
        self._expire_when_due()

    def _expire_when_due(self):
        if self._invite and now_ms() >= self._invite.expires_at_unix_ms:
            self._end("expired")

    def _end(self, reason):
        if self._phase in (WAITING, CONFIRM):
            self._phase, self._ended_reason = ENDED, reason
            if self._claimant:
                self._claimant.hang_up()

    def _view(self):
        offer = pb.LocalPairOffer(pairing_id=self._invite.pairing_id.hex(), phase=self._phase,
                                  expires_at_unix_ms=self._invite.expires_at_unix_ms,
                                  host_fingerprint=self._store.identity.fingerprint.hex(),
                                  rendezvous=self.has_rendezvous)
        if self._phase == WAITING:
            offer.qr_payload, offer.manual_code = self._invite.qr_text, self._invite.manual_code
        elif self._phase == ENDED:
            offer.ended_reason = self._ended_reason
        else:
            channel = self._claimant.channel
            offer.device_fingerprint = sha256(channel.device_key).hex()
            offer.device_label = channel.device_name
            if self._phase == CONFIRM:
                offer.sas_words.extend(channel.agreement.words)
            else:
                offer.device_id = channel.device_id.hex()
        return offer

    @command
    def shape_offers(self, hint=None, lifetime_seconds=LIFETIME_SECONDS, auto_confirm=False):
        """Sets how later offers are made, whoever asks for them."""
        self._hint, self._lifetime_seconds = hint, lifetime_seconds
        self._confirms_by_itself = auto_confirm

    @command
    def invite(self, **shape):
        """Starts an offer, after `shape_offers` with the same arguments."""
        self.shape_offers(**shape)
        return to_json(self.start())

    @command
    def offer(self):
        return self._invite and to_json(self.view(self._invite.pairing_id.hex()))

    @command
    def confirm_pairing(self, confirmed=True):
        """Decides as the host's user. The device is told of a refusal, with a signature."""
        assert self._phase == CONFIRM, "no device is waiting to be confirmed"
        if confirmed:
            self._claimant.channel.confirm()
        else:
            self._claimant.channel.decline()
            self._end("declined")
        return self.offer()
