"""Identity keys, key agreement and derivation, in the raw encodings that travel."""

import hashlib

from cryptography.exceptions import InvalidSignature
from cryptography.hazmat.primitives.asymmetric import ec, utils, x25519
from cryptography.hazmat.primitives.hashes import SHA256
from cryptography.hazmat.primitives.kdf.hkdf import HKDF
from cryptography.hazmat.primitives.serialization import Encoding, PublicFormat


def sha256(data):
    return hashlib.sha256(data).digest()


def hkdf(secret, salt, info, length=32):
    return HKDF(SHA256(), length, salt, info).derive(secret)


class Identity:
    """A long-term P-256 key pair."""

    def __init__(self, scalar=None):
        self._key = (ec.derive_private_key(int.from_bytes(scalar), ec.SECP256R1()) if scalar
                     else ec.generate_private_key(ec.SECP256R1()))
        self.scalar = self._key.private_numbers().private_value.to_bytes(32)
        self.public_key = self._key.public_key().public_bytes(
            Encoding.X962, PublicFormat.CompressedPoint)
        self.fingerprint = sha256(self.public_key)

    def sign(self, message):
        r, s = utils.decode_dss_signature(self._key.sign(message, ec.ECDSA(SHA256())))
        return r.to_bytes(32) + s.to_bytes(32)


def verifies(public_key, message, signature):
    if len(public_key) != 33 or len(signature) != 64:
        return False
    r, s = int.from_bytes(signature[:32]), int.from_bytes(signature[32:])
    try:
        key = ec.EllipticCurvePublicKey.from_encoded_point(ec.SECP256R1(), public_key)
        key.verify(utils.encode_dss_signature(r, s), message, ec.ECDSA(SHA256()))
    except (InvalidSignature, ValueError):
        return False
    return True


class Ephemeral:
    """An X25519 key pair for one exchange."""

    def __init__(self):
        self._key = x25519.X25519PrivateKey.generate()
        self.public_key = self._key.public_key().public_bytes(Encoding.Raw, PublicFormat.Raw)

    def agree(self, peer_key):
        """Raises ValueError for a key of the wrong size or of low order."""
        return self._key.exchange(x25519.X25519PublicKey.from_public_bytes(peer_key))
