"""An invitation to pair, in its two forms: the QR text and the manual code."""

import base64
import os

from . import labels
from .keys import hkdf, sha256

QR_PREFIX = "velmor1:"
PAIRING_VERSION = 2
BASE32 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567"


class Invite:
    def __init__(self, host_key, hint, expires_at_unix_seconds):
        self.pairing_id = os.urandom(16)
        self.expires_at_unix_ms = expires_at_unix_seconds * 1000
        secret, token, code = os.urandom(32), os.urandom(16), _manual_code()

        body = (_varint(PAIRING_VERSION) + _sized(host_key) + _sized(self.pairing_id)
                + _sized(secret) + _sized(hint.encode()) + _varint(expires_at_unix_seconds)
                + _sized(token))
        self.qr_text = QR_PREFIX + _base64url(body + sha256(labels.QR_CHECKSUM + body)[:4])
        self.manual_code = "-".join(code[at:at + 4] for at in range(0, len(code), 4))
        self.rendezvous_token = _base64url(token)
        self.secrets = (secret, hkdf(code.encode(), None, labels.MANUAL_CREDENTIAL))


def _manual_code():
    random = "".join(BASE32[byte % 32] for byte in os.urandom(12))
    checksum = base64.b32encode(sha256(labels.MANUAL_CHECKSUM + random.encode()))[:2]
    return random + checksum.decode()


def _varint(number):
    return bytes([number]) if number < 128 else bytes([number % 128 + 128]) + _varint(number >> 7)


def _sized(data):
    return _varint(len(data)) + data


def _base64url(data):
    return base64.urlsafe_b64encode(data).rstrip(b"=").decode()
