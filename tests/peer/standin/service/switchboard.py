"""All connections of devices, and the commands that reach into one."""

from ..channel.frames import Lane
from ..schema import from_json, pb
from ..steering import command
from .connection import Connection
from .refusal import Refusal


class Pipe:
    """A carrier whose bytes the test moves itself."""

    def __init__(self):
        self.unread = bytearray()

    def write(self, data):
        self.unread += data

    def close(self):
        pass


class Switchboard:
    def __init__(self, store, offers):
        self.store = store
        self.offers = offers
        self._connections = {}
        self._pipes = {}
        self.on_frame = lambda connection, frame: None
        self.on_lost = lambda connection: None

    def accept(self, route, carrier, bare=False, accepts_device_info=True):
        """`route` is "lan", "relay", "rendezvous" or "pipe"."""
        number = len(self._connections) + 1
        connection = Connection(self, number, route, carrier, bare, accepts_device_info)
        self._connections[number] = connection
        return connection

    def describe_devices(self):
        described = []
        for device_id, device in self.store.devices.items():
            routes = {connection.route for connection in self._connections.values()
                      if connection.is_live and connection.device_id == device_id}
            route = (pb.LOCAL_ROUTE_LAN if routes & {"lan", "pipe"}
                     else pb.LOCAL_ROUTE_RELAY if routes else pb.LOCAL_ROUTE_UNSPECIFIED)
            described.append(pb.LocalDevice(device_id=device_id, fingerprint=device.fingerprint,
                                            connected=bool(routes), route=route,
                                            label=device.label))
        return described

    @command
    def revoke(self, device_id):
        if not self.store.devices.pop(device_id, None):
            raise Refusal(pb.ERROR_CODE_NOT_FOUND, "no such device")
        self.store.save()
        for connection in self._select():
            if connection.device_id == device_id:
                connection.hang_up()

    @command
    def open_pipe(self, bare=True, accepts_device_info=True):
        """Returns the number of a new connection whose bytes travel by `exchange`."""
        pipe = Pipe()
        number = self.accept("pipe", pipe, bare, accepts_device_info).number
        self._pipes[number] = pipe
        return number

    @command
    def exchange(self, connection, bytes=""):
        self._connections[connection].receive(bytearray.fromhex(bytes))
        unread = self._pipes[connection].unread
        written = unread.hex()
        unread.clear()
        return written

    @command
    def connection(self, connection):
        return self._connections[connection].describe()

    @command
    def connections(self):
        return [connection.describe() for connection in self._connections.values()]

    @command
    def take_records(self, connection):
        """What a bare connection has received since the last call."""
        bare = self._connections[connection]
        records, bare.records = bare.records, []
        return records

    @command
    def send_record(self, connection, lane="control", payload="", frame=None):
        """Seals the payload, or else the `Frame`, whether or not the lane may carry it."""
        data = from_json(pb.Frame, frame).SerializeToString() if frame else bytes.fromhex(payload)
        self._connections[connection].channel.send(Lane[lane.upper()], data)

    @command
    def drop(self, connection=None, route=None, close_frame=False):
        """Ends one connection, those of one route, or all."""
        for selected in self._select(connection, route):
            if close_frame:
                selected.close()
            else:
                selected.hang_up()

    @command
    def freeze(self, connection=None, route=None):
        for selected in self._select(connection, route):
            selected.freeze()

    @command
    def thaw(self, connection=None, route=None):
        for selected in self._select(connection, route):
            selected.thaw()

    def _select(self, number=None, route=None):
        return [connection for connection in self._connections.values()
                if connection.is_open and number in (None, connection.number)
                and route in (None, connection.route)]
