"""What the host checks and signs in a handshake, and the keys that come of it."""

import hmac

from ..schema import pb
from . import labels
from .frames import ChannelError, RecordCipher, require
from .keys import Ephemeral, hkdf, sha256, verifies

PAIRING, RECONNECT = 1, 2
SIGNED_BY_HOST, SIGNED_BY_DEVICE = 1, 2


def authenticate(init, host_key, mode):
    """Checks that the device holds the key it names, and returns the bytes that it signed."""
    require(len(init.pairing_id) == 16 and len(init.ephemeral_public_key) == 32, "malformed init")
    device = b"\0"
    if init.HasField("device"):
        require(len(init.device.device_id) == 16, "bad device id")
        require(init.device.key_fingerprint == sha256(init.identity_public_key), "bad fingerprint")
        device = b"\1" + init.device.device_id
    message = (labels.CLIENT_INIT + bytes([mode]) + init.pairing_id + host_key
               + init.identity_public_key + init.ephemeral_public_key + device)
    require(verifies(init.identity_public_key, message, init.transcript_signature),
            "bad init signature")
    return message


def proven_secret(init, signed_message, secrets):
    """The one of an invite's secrets that the device knows, or None."""
    for secret in secrets:
        proof = hkdf(secret, labels.SECRET_PROOF, signed_message)
        if hmac.compare_digest(proof, init.pairing_secret_proof):
            return secret
    return None


class Agreement:
    """The host's half of the key agreement. A reconnect has no secret."""

    def __init__(self, identity, init, secret=None):
        self._identity = identity
        self._init = init
        self._ephemeral = Ephemeral()
        self.transcript_hash = sha256(
            labels.TRANSCRIPT
            + b"host-identity\0" + identity.public_key
            + b"client-identity\0" + init.identity_public_key
            + b"host-ephemeral\0" + self._ephemeral.public_key
            + b"client-ephemeral\0" + init.ephemeral_public_key
            + b"pairing-id\0" + init.pairing_id)
        self.words = [f"{labels.ADJECTIVES[byte // 16]}-{labels.NOUNS[byte % 16]}"
                      for byte in self.transcript_hash[:4]]
        try:
            shared = self._ephemeral.agree(init.ephemeral_public_key)
        except ValueError:
            raise ChannelError("ephemeral key of low order") from None
        keys = hkdf(shared, secret or self.transcript_hash,
                    labels.SESSION_KEYS + self.transcript_hash, 64)
        self.cipher = RecordCipher(send_key=keys[:32], receive_key=keys[32:])

    def response(self, accepts_device_info):
        return pb.HandshakeResponse(
            pairing_id=self._init.pairing_id,
            ephemeral_public_key=self._ephemeral.public_key,
            transcript_hash=self.transcript_hash,
            transcript_signature=self._identity.sign(labels.RESPONSE + self.transcript_hash),
            accepts_device_info=accepts_device_info)

    def confirmation(self, confirmed):
        return pb.PairingConfirmation(
            pairing_id=self._init.pairing_id,
            transcript_hash=self.transcript_hash,
            confirmed=confirmed,
            transcript_signature=self._identity.sign(self._verdict(SIGNED_BY_HOST, confirmed)))

    def check_confirmation(self, confirmation):
        require(confirmation.pairing_id == self._init.pairing_id
                and confirmation.transcript_hash == self.transcript_hash, "transcript mismatch")
        require(verifies(self._init.identity_public_key,
                         self._verdict(SIGNED_BY_DEVICE, confirmation.confirmed),
                         confirmation.transcript_signature), "bad confirmation signature")
        require(confirmation.confirmed, "the device declined")

    def _verdict(self, signer, confirmed):
        return labels.CONFIRMATION + bytes([signer, confirmed]) + self.transcript_hash
