"""Puts the stand-in together and runs it."""

import asyncio
import os
import signal

from .network.sandbox import Sandbox
from .phone.approvals import Approvals
from .phone.chats import Chats
from .phone.journal import Journal
from .phone.operations import Operations
from .phone.sessions import Sessions
from .phone.switches import Switches
from .phone.terminals import Terminals
from .schema import to_json
from .service.catalog import Catalog
from .service.lan import Lan
from .service.local_control import LocalControl
from .service.offers import Offers
from .service.pushes import Pushes
from .service.sample import HOSTNAME
from .service.store import Store
from .service.switchboard import Switchboard
from .steering import Steering, command

LOOPBACK = "127.0.0.1"


class Daemon:
    """Outside the network sandbox it stays on the loopback interface."""

    def __init__(self, folder):
        self._folder = folder
        self._sandbox = Sandbox.current()
        self._store = Store(folder)
        self._catalog = Catalog(self._store.identity)
        self._offers = Offers(self._store)
        self._switchboard = Switchboard(self._store, self._offers)
        self._control = LocalControl(self._catalog, self._offers, self._switchboard)
        self._lan = Lan(self._store, self._switchboard, "0.0.0.0" if self._sandbox else LOOPBACK)
        self._address = self._sandbox.address if self._sandbox else LOOPBACK
        self._signaling_url = None

    async def run(self):
        stopped = asyncio.Event()
        for number in (signal.SIGTERM, signal.SIGINT):
            asyncio.get_running_loop().add_signal_handler(number, stopped.set)
        components = [self, self._store, self._catalog, self._offers, self._switchboard,
                      self._control, self._lan, Pushes(self._store), *self._serve_phones()]
        try:
            await self._lan.set_lan(True)
            self._offers.lan_address = f"{self._address}:{self._lan.port}"
            if self._sandbox:
                components += await self._join_sandbox()
            await self._control.listen(self._folder.control_socket)
            # Last, because a test takes this socket to mean that everything is ready.
            await Steering(components).listen(self._folder.steering_socket)
            await stopped.wait()
        finally:
            self._folder.remove_sockets()

    def _serve_phones(self):
        catalog, sessions, journal = self._catalog, Sessions(self._catalog), Journal()
        chats = Chats(catalog, sessions, journal)
        sessions.features += [
            journal, chats, Terminals(catalog, sessions, journal),
            Approvals(catalog, sessions, journal),
            Operations(catalog, self._switchboard, chats, journal),
            Switches(catalog, chats, journal),
        ]
        catalog.on_change = sessions.catalog_changed
        self._switchboard.on_frame = sessions.receive
        self._switchboard.on_lost = sessions.connection_lost
        return sessions.features

    async def _join_sandbox(self):
        # Their libraries would slow down every start.
        from .network.advertiser import Advertiser
        from .network.neighbours import Neighbours
        from .network.web import Web

        web = Web(self._sandbox, self._store, self._offers, self._switchboard)
        await web.listen()
        self._signaling_url = web.url
        self._offers.has_rendezvous = True
        name = f"{HOSTNAME}-{self._store.identity.fingerprint.hex()[:8]}"
        advertiser = Advertiser(name, self._lan)
        advertiser.set_advertised(True)
        return [web, advertiser, Neighbours(self._sandbox.neighbour)]

    @command
    def host(self):
        identity = self._store.identity
        return {
            "pid": os.getpid(),
            "public_key": identity.public_key.hex(),
            "fingerprint": identity.fingerprint.hex(),
            "address": self._address,
            "port": self._lan.port,
            "signaling_url": self._signaling_url,
            "recoveries": self._store.recoveries,
            "devices": [to_json(device) for device in self._switchboard.describe_devices()],
        }
