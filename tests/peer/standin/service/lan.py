"""The TCP listener on which devices pair and reconnect."""

import asyncio
import socket

from ..steering import command


def bind(store, name, address, preferred_port=0):
    """A listening socket, on the port that it had in the last run if that is free."""
    try:
        listener = socket.create_server((address, store.ports.get(name, preferred_port)))
    except OSError:
        listener = socket.create_server((address, 0))
    store.ports[name] = listener.getsockname()[1]
    store.save()
    return listener


class Lan:
    def __init__(self, store, switchboard, address):
        self._store = store
        self._switchboard = switchboard
        self._address = address
        self._server = None

    @property
    def port(self):
        return self._store.ports["lan"]

    @command
    async def set_lan(self, listening):
        """While it does not listen, dials are refused. Open connections stay."""
        if listening and not self._server:
            self._server = await asyncio.get_running_loop().create_server(
                lambda: _Stream(self._switchboard), sock=bind(self._store, "lan", self._address))
        elif not listening and self._server:
            self._server.close()
            self._server = None


class _Stream(asyncio.Protocol):
    def __init__(self, switchboard):
        self._switchboard = switchboard
        self._connection = None

    def connection_made(self, transport):
        transport.get_extra_info("socket").setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self._connection = self._switchboard.accept("lan", transport)

    def data_received(self, data):
        self._connection.receive(data)

    def connection_lost(self, _error):
        self._connection.lost()
