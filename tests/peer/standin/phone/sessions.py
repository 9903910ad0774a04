"""Greets phones, opens and hands over their sessions, and passes requests to the features."""

from ..schema import from_json, pb, to_json, unwrap
from ..service.misbehaviour import Misbehaviour
from ..service.refusal import Refusal
from ..service.sample import PROTOCOL_VERSION, SERVICE_VERSION
from ..steering import command
from .session import Request, Session


class Sessions:
    """A feature takes the frames of a kind in a method `on_<kind>(request, body)`."""

    def __init__(self, catalog):
        self._catalog = catalog
        self._greeted = set()
        self._by_connection = {}
        self._frames = []
        self._misbehaviour = Misbehaviour()
        self._greeting_changes = {}
        self.live = []
        self.features = [self]

    def broadcast(self, body):
        for session in self.live:
            session.send(body)

    def catalog_changed(self):
        self.broadcast(pb.CatalogEvent(snapshot=self._catalog.snapshot))

    def connection_lost(self, connection):
        session = self._by_connection.pop(connection, None)
        if session in self.live and session.depends_on(connection):
            self.live.remove(session)
            session.connection.hang_up()

    def receive(self, connection, frame):
        kind, body = unwrap(frame)
        self._frames.append({"connection": connection.number} | to_json(frame))
        session = self._by_connection.get(connection)
        mode = self._misbehaviour.mode_for(kind)
        if mode == "drop":
            connection.hang_up()
        try:
            if mode == "refuse":
                raise self._misbehaviour.refusal()
            if mode != "ignore":
                self._dispatch(connection, session, frame.seq, kind, body)
        except Refusal as refusal:
            refusal.error.in_reply_to = frame.seq
            (session or connection).send(refusal.error)

    def _dispatch(self, connection, session, seq, kind, body):
        if kind == "hello":
            self._greet(connection, body)
        elif kind == "session_open" and connection in self._greeted and not session:
            self._open(connection, body)
        elif not session:
            raise Refusal(pb.ERROR_CODE_UNAUTHENTICATED, "no session is open")
        elif connection is session.candidate:
            self._commit(session, kind, body)
        else:
            self._handler(kind)(Request(session, seq), body)

    def _handler(self, kind):
        for feature in self.features:
            if handler := getattr(feature, f"on_{kind}", None):
                return handler
        raise Refusal(pb.ERROR_CODE_REFUSED, f"the stand-in does not serve {kind}")

    def _greet(self, connection, hello):
        versions = {"supported_protocol_min": PROTOCOL_VERSION,
                    "supported_protocol_max": PROTOCOL_VERSION}
        if hello.version != PROTOCOL_VERSION:
            side, reason = (("client", pb.INCOMPATIBLE_REASON_APP_TOO_OLD)
                            if hello.version < PROTOCOL_VERSION
                            else ("daemon", pb.INCOMPATIBLE_REASON_DAEMON_TOO_OLD))
            raise Refusal(pb.ERROR_CODE_INCOMPATIBLE, f"{side} protocol range is too old",
                          incompatible_reason=reason, **versions)
        if hello.device_id != connection.device_id:
            raise Refusal(pb.ERROR_CODE_UNAUTHENTICATED, "the greeting names another device")
        self._greeted.add(connection)
        greeting = pb.HelloAck(
            version=PROTOCOL_VERSION, host=self._catalog.snapshot.host,
            daemon_version=SERVICE_VERSION, terminal_history_supported=True,
            harness_switch_supported=True, activity_push_to_start_supported=True,
            decision_relay_supported=True, foreground_resume_barrier_supported=True,
            unpair_device_supported=True, **versions)
        connection.send(from_json(pb.HelloAck, to_json(greeting) | self._greeting_changes))

    def _open(self, connection, wanted):
        if not connection.is_open:
            return
        if not wanted.logical_session_id:
            session = self._by_connection[connection] = Session(connection)
            self.live.append(session)
            session.send(self._catalog.snapshot)
            return
        for session in self.live:
            if (session.id == wanted.logical_session_id and not session.candidate
                    and session.generation == wanted.previous_generation
                    and session.device_id == connection.device_id):
                self._by_connection[connection] = session
                session.begin_handoff(connection)
                return
        connection.hang_up()

    def _commit(self, session, kind, body):
        """A candidate may carry nothing but the commit of its own handoff."""
        if kind == "transport_commit" and body == pb.TransportCommit(
                logical_session_id=session.id, transport_generation=session.generation + 1):
            session.commit_handoff()
        else:
            session.candidate.hang_up()

    def on_client_presence(self, request, presence):
        request.session.foreground = presence.foreground

    def on_foreground_resume_complete(self, request, _body):
        request.ack()

    def on_reconnect(self, request, _body):
        request.session.send(self._catalog.snapshot)

    @command
    def sessions(self):
        return [{"id": session.id.hex(), "device_id": session.device_id,
                 "generation": session.generation, "route": session.connection.route,
                 "connection": session.connection.number, "foreground": session.foreground,
                 "attachments": len(session.attachments)} for session in self.live]

    @command
    def phone_frames(self, kind=None):
        return [frame for frame in self._frames if kind is None or kind in frame]

    @command
    def send_frame(self, frame):
        """Sends the body of a `Frame` into every session."""
        self.broadcast(unwrap(from_json(pb.Frame, frame))[1])

    @command
    def shape_greeting(self, **fields):
        """Replaces fields of every later `HelloAck`."""
        self._greeting_changes = fields

    @command
    def mishandle(self, mode, **limits):
        """To "drop" is to end the connection and carry the request out all the same."""
        assert mode in ("none", "refuse", "ignore", "drop"), mode
        self._misbehaviour = Misbehaviour(mode, **limits)
