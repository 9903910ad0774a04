"""Puts the stand-in together and runs it."""

import asyncio
import os
import signal

from .schema import to_json
from .service.catalog import Catalog
from .service.lan import Lan
from .service.local_control import LocalControl
from .service.offers import Offers
from .service.pushes import Pushes
from .service.store import Store
from .service.switchboard import Switchboard
from .steering import Steering, command


class Daemon:
    def __init__(self, folder):
        self._folder = folder
        self._store = Store(folder)
        self._catalog = Catalog(self._store.identity)
        self._offers = Offers(self._store)
        self._switchboard = Switchboard(self._store, self._offers)
        self._control = LocalControl(self._catalog, self._offers, self._switchboard)
        self._lan = Lan(self._store, self._switchboard, "127.0.0.1")

    async def run(self):
        stopped = asyncio.Event()
        for number in (signal.SIGTERM, signal.SIGINT):
            asyncio.get_running_loop().add_signal_handler(number, stopped.set)
        steering = Steering([self, self._store, self._catalog, self._offers, self._switchboard,
                             self._control, self._lan, Pushes(self._store)])
        try:
            await self._lan.set_lan(True)
            self._offers.lan_address = f"127.0.0.1:{self._lan.port}"
            await self._control.listen(self._folder.control_socket)
            # Last, because a test takes this socket to mean that everything is ready.
            await steering.listen(self._folder.steering_socket)
            await stopped.wait()
        finally:
            self._folder.remove_sockets()

    @command
    def host(self):
        identity = self._store.identity
        return {
            "pid": os.getpid(),
            "public_key": identity.public_key.hex(),
            "fingerprint": identity.fingerprint.hex(),
            "port": self._lan.port,
            "recoveries": self._store.recoveries,
            "devices": [to_json(device) for device in self._switchboard.describe_devices()],
        }
