"""Other devices on the host's network that announce its service type under names of their own,
accept every connection and then say nothing, or only a few bytes. The names sort before the
host's, so that a phone meets them first. They run on the host's machine, or on a machine of their
own at another address."""

import asyncio
import socket

import dbus

from ..steering import command
from .advertiser import ANY, AVAHI, SERVICE_TYPE

# Avahi takes a few dozen records in one entry group, and a service is several.
SERVICES_PER_GROUP = 4
# The name of the neighbours' own machine.
MACHINE = "neighbour.local"


class Neighbours:
    def __init__(self, address):
        self._address = address
        self._groups = []
        self._servers = []
        self._connections = set()
        self.dialled = 0

    @command
    async def set_neighbours(self, count, greeting="", ports="shared", machine="host"):
        """Announces `count` services, all on one port or each on its own (`ports` "shared" or
        "own"), that send the hexadecimal `greeting` to each dial and then nothing; 0 withdraws
        them and closes what they accepted. They run on the host's `machine` ("host") or on their
        own ("own"). Gives the ports."""
        self._withdraw()
        if count == 0:
            return []
        greeting = bytes.fromhex(greeting)
        own = machine == "own"
        listeners = [await self._listen(greeting, own)
                     for _ in range(count if ports == "own" else 1)]
        bus = dbus.SystemBus()
        server = dbus.Interface(bus.get_object(AVAHI, "/"), AVAHI + ".Server")

        def new_group():
            group = dbus.Interface(bus.get_object(AVAHI, server.EntryGroupNew()),
                                   AVAHI + ".EntryGroup")
            self._groups.append(group)
            return group

        if own:
            group = new_group()
            group.AddAddress(ANY, ANY, dbus.UInt32(0), MACHINE, self._address)
            group.Commit()
        for first in range(0, count, SERVICES_PER_GROUP):
            group = new_group()
            for index in range(first, min(first + SERVICES_PER_GROUP, count)):
                port = listeners[index % len(listeners)]
                group.AddService(ANY, ANY, dbus.UInt32(0), f"neighbour-{index:04}", SERVICE_TYPE,
                                 "", MACHINE if own else "", dbus.UInt16(port),
                                 dbus.Array(signature="ay"))
            group.Commit()
        return listeners

    @command
    def neighbours(self):
        """How many dials the neighbours accepted, and how many of them are still open."""
        return {"dialled": self.dialled, "open": len(self._connections)}

    async def _listen(self, greeting, own):
        if own:
            listener = socket.create_server((self._address, 0))
        else:
            listener = socket.create_server(("::", 0), family=socket.AF_INET6,
                                            dualstack_ipv6=True)
        server = await asyncio.get_running_loop().create_server(
            lambda: _Silent(self, greeting), sock=listener)
        self._servers.append(server)
        return listener.getsockname()[1]

    def _withdraw(self):
        for group in self._groups:
            group.Free()
        for server in self._servers:
            server.close()
        for transport in list(self._connections):
            transport.abort()
        self._groups, self._servers = [], []
        self.dialled = 0


class _Silent(asyncio.Protocol):
    def __init__(self, neighbours, greeting):
        self._neighbours = neighbours
        self._greeting = greeting
        self._transport = None

    def connection_made(self, transport):
        self._transport = transport
        self._neighbours.dialled += 1
        self._neighbours._connections.add(transport)
        if self._greeting:
            transport.write(self._greeting)

    def connection_lost(self, _error):
        self._neighbours._connections.discard(self._transport)
