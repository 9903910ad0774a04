"""The frames of the byte stream, and the cipher that seals records into them."""

import enum
import struct

import lz4.block
from cryptography.exceptions import InvalidTag
from cryptography.hazmat.primitives.ciphers.aead import ChaCha20Poly1305

from . import labels

VERSION = 2
HANDSHAKE, RECORD, CLOSE = 1, 2, 3
HANDSHAKE_BODY_CAP = 65_536
RECORD_BODY_CAP = 5_767_220
PAYLOAD_CAP = 5 << 20
RECORD_HEADER = struct.Struct(">BBBBQ")
TAG_SIZE = 16


class ChannelError(Exception):
    """The device broke the protocol. The channel is of no further use."""


def require(condition, complaint):
    if not condition:
        raise ChannelError(complaint)


class Lane(enum.IntEnum):
    CONTROL = 1
    KEYFRAME = 2
    PATCH = 3
    FILE = 4


def length_prefixed(body):
    return len(body).to_bytes(4) + body


def handshake_frame(envelope):
    return length_prefixed(bytes([VERSION, HANDSHAKE]) + envelope)


def take_body(buffer, cap):
    """Removes the first frame from a bytearray and returns its body; None while incomplete."""
    if len(buffer) < 4:
        return None
    length = int.from_bytes(buffer[:4])
    require(length <= cap, "frame too large")
    if len(buffer) < 4 + length:
        return None
    body = bytes(buffer[4:4 + length])
    del buffer[:4 + length]
    require(length >= 2 and body[0] == VERSION, "malformed frame")
    require(body[1] in (HANDSHAKE, RECORD, CLOSE), "unknown frame kind")
    return body


class RecordCipher:
    def __init__(self, send_key, receive_key):
        self._sealer = ChaCha20Poly1305(send_key)
        self._opener = ChaCha20Poly1305(receive_key)
        self._sent = 0
        self._received = 0

    def seal(self, kind, lane, payload):
        """Returns the whole frame."""
        compressed = lane in (Lane.KEYFRAME, Lane.PATCH)
        if compressed:
            payload = lz4.block.compress(payload, store_size=True)
        header = RECORD_HEADER.pack(VERSION, kind, lane, compressed, self._sent)
        self._sent += 1
        return length_prefixed(
            header + self._sealer.encrypt(_nonce(header), payload, _associated_data(header)))

    def open(self, body):
        """Returns the lane and the payload of a record's or a close frame's body."""
        require(len(body) >= RECORD_HEADER.size + TAG_SIZE, "short record")
        header, sealed = body[:RECORD_HEADER.size], body[RECORD_HEADER.size:]
        _, kind, lane, compressed, sequence = RECORD_HEADER.unpack(header)
        require(lane in list(Lane) and (kind == RECORD or lane == Lane.CONTROL), "bad lane")
        require(compressed <= (lane != Lane.CONTROL), "bad flags")
        require(sequence == self._received, "record out of order")
        try:
            payload = self._opener.decrypt(_nonce(header), sealed, _associated_data(header))
        except InvalidTag:
            raise ChannelError("record fails authentication") from None
        self._received += 1
        if compressed:
            payload = _decompress(payload)
        require(len(payload) <= PAYLOAD_CAP, "payload too large")
        return Lane(lane), payload


def _nonce(header):
    return bytes(4) + header[4:]


def _associated_data(header):
    return labels.RECORD + header[:4]


def _decompress(data):
    require(len(data) >= 4 and int.from_bytes(data[:4], "little") <= PAYLOAD_CAP, "bad length")
    try:
        return lz4.block.decompress(data)
    except (lz4.block.LZ4BlockError, ValueError):
        raise ChannelError("bad compressed block") from None
