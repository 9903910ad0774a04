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
        self._churn = None
        self._churned = 0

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
    async def churn_neighbours(self, count, every=2.0, lifetime=10.0, machine="host",
                               most_seconds=900.0):
        """Announces `count` new services every `every` seconds, each on a port of its own, that
        accept each dial and then say nothing, and withdraws each `lifetime` seconds after it came;
        on the host's `machine` ("host") or on their own ("own"). 0 stops, and so does the end of
        `most_seconds`. The names sort before the host's and never repeat."""
        if self._churn:
            self._churn.cancel()
            self._churn = None
        if count == 0:
            return {"announced": self._churned}
        self._churn = asyncio.get_running_loop().create_task(
            self._keep_churning(count, every, lifetime, machine == "own", most_seconds))
        return {"announced": self._churned}

    async def _keep_churning(self, count, every, lifetime, own, most_seconds):
        loop = asyncio.get_running_loop()
        bus = dbus.SystemBus()
        server = dbus.Interface(bus.get_object(AVAHI, "/"), AVAHI + ".Server")
        going = []
        if own:
            machine = dbus.Interface(bus.get_object(AVAHI, server.EntryGroupNew()),
                                     AVAHI + ".EntryGroup")
            machine.AddAddress(ANY, ANY, dbus.UInt32(0), MACHINE, self._address)
            machine.Commit()
            going.append(machine)
        ends = loop.time() + most_seconds
        try:
            while loop.time() < ends:
                for first in range(0, count, SERVICES_PER_GROUP):
                    group = dbus.Interface(bus.get_object(AVAHI, server.EntryGroupNew()),
                                           AVAHI + ".EntryGroup")
                    held = []
                    for _ in range(min(SERVICES_PER_GROUP, count - first)):
                        port, listening = await self._listen(b"", own, kept=False)
                        held.append(listening)
                        group.AddService(ANY, ANY, dbus.UInt32(0),
                                         f"neighbour-churn-{self._churned:06}", SERVICE_TYPE, "",
                                         MACHINE if own else "", dbus.UInt16(port),
                                         dbus.Array(signature="ay"))
                        self._churned += 1
                    group.Commit()
                    loop.call_later(lifetime, self._end_churned, group, held)
                await asyncio.sleep(every)
        finally:
            for group in going:
                group.Free()

    @staticmethod
    def _end_churned(group, servers):
        try:
            group.Free()
        except dbus.DBusException:
            pass
        for server in servers:
            server.close()

    @command
    def neighbours(self):
        """How many dials the neighbours accepted, and how many of them are still open."""
        return {"dialled": self.dialled, "open": len(self._connections)}

    async def _listen(self, greeting, own, kept=True):
        if own:
            listener = socket.create_server((self._address, 0))
        else:
            listener = socket.create_server(("::", 0), family=socket.AF_INET6,
                                            dualstack_ipv6=True)
        server = await asyncio.get_running_loop().create_server(
            lambda: _Silent(self, greeting), sock=listener)
        port = listener.getsockname()[1]
        if not kept:
            return port, server
        self._servers.append(server)
        return port

    def _withdraw(self):
        if self._churn:
            self._churn.cancel()
            self._churn = None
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
