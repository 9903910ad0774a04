"""Sealed pushes. Delivering them is left to the test."""

import dataclasses
import json
import os

from ..channel.display import DisplayMetadata, seal_display
from ..clock import SECOND, now_ms
from ..steering import command

LIFETIME_SECONDS = 3600


class Pushes:
    def __init__(self, store):
        self._store = store

    @command
    def seal_push(self, display, display_key=None, device_id=None, metadata=None):
        """Seals `display`, an object or a text as it stands, to a key or a registered device."""
        now = now_ms() // SECOND
        complete = DisplayMetadata(**{
            "host_id": self._store.identity.fingerprint.hex(),
            "event_id": os.urandom(16).hex(),
            "category": "needs_you",
            "created_at_unix_seconds": now,
            "expires_at_unix_seconds": now + LIFETIME_SECONDS,
            "thread_id": "thread-pane-1",
            "collapse_id": "collapse-pane-1",
        } | (metadata or {}))
        key = bytes.fromhex(display_key or self._store.devices[device_id].display_key)
        plaintext = display if isinstance(display, str) else json.dumps(display)
        ephemeral_key, sealed = seal_display(key, complete, plaintext.encode())
        return {"metadata": dataclasses.asdict(complete),
                "ephemeral_public_key": ephemeral_key.hex(), "sealed_context": sealed.hex()}
