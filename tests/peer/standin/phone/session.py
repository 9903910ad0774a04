"""One logical session with a phone, which may move from one connection to another."""

import dataclasses
import os

from ..channel.frames import Lane
from ..schema import pb


class Session:
    """Output goes to the admitted connection, and is held back between barrier and commit."""

    def __init__(self, connection):
        self.id = os.urandom(32)
        self.device_id = connection.device_id
        self.generation = 1
        self.connection = connection
        self.candidate = None
        self.foreground = False
        self.chats = {}
        self.attachments = {}
        self._backlog = []
        connection.send(pb.SessionReady(logical_session_id=self.id, transport_generation=1))

    def send(self, body, lane=Lane.CONTROL):
        if self.candidate:
            self._backlog.append((body, lane))
        else:
            self.connection.send(body, lane)

    def begin_handoff(self, candidate):
        self.send(pb.TransportBarrier(logical_session_id=self.id,
                                      previous_generation=self.generation,
                                      transport_generation=self.generation + 1))
        self.candidate = candidate

    def commit_handoff(self):
        self.connection, self.candidate = self.candidate, None
        self.generation += 1
        self.send(pb.SessionReady(logical_session_id=self.id, transport_generation=self.generation,
                                  resumed=True))
        backlog, self._backlog = self._backlog, []
        for body, lane in backlog:
            self.send(body, lane)

    def depends_on(self, connection):
        return connection is (self.candidate or self.connection)


@dataclasses.dataclass
class Request:
    session: Session
    seq: int

    def reply(self, body, lane=Lane.CONTROL):
        body.in_reply_to = self.seq
        self.session.send(body, lane)

    def ack(self, **fields):
        self.reply(pb.Ack(**fields))
