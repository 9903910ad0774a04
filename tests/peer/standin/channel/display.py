"""Sealing the texts of a push to one device's display key."""

import dataclasses
import os
import struct

from cryptography.hazmat.primitives.ciphers.aead import ChaCha20Poly1305

from . import labels
from .keys import Ephemeral, hkdf, sha256

VERSION = 2


@dataclasses.dataclass
class DisplayMetadata:
    """What a push carries in the clear. No bound is checked, so that tests can break each."""

    host_id: str
    event_id: str
    category: str
    created_at_unix_seconds: int
    expires_at_unix_seconds: int
    thread_id: str
    collapse_id: str

    def associated_data(self):
        return (labels.DISPLAY + VERSION.to_bytes(2)
                + _sized(self.host_id) + _sized(self.event_id) + _sized(self.category)
                + struct.pack(">QQ", self.created_at_unix_seconds, self.expires_at_unix_seconds)
                + _sized(self.thread_id) + _sized(self.collapse_id))


def seal_display(recipient_key, metadata, plaintext):
    """Returns the ephemeral public key and the sealed context."""
    ephemeral, nonce, associated = Ephemeral(), os.urandom(12), metadata.associated_data()
    key = hkdf(ephemeral.agree(recipient_key), sha256(associated), labels.DISPLAY_KEY)
    return ephemeral.public_key, nonce + ChaCha20Poly1305(key).encrypt(nonce, plaintext, associated)


def _sized(text):
    data = text.encode()
    return len(data).to_bytes(2) + data
