"""Moving a conversation to another engine, which opens in a new pane of the same tab."""

import os

from ..schema import pb
from ..service.refusal import Refusal, find
from ..steering import command
from .chats import conversation_id


class Switches:
    def __init__(self, catalog, chats, journal):
        self._catalog = catalog
        self._chats = chats
        self._journal = journal
        self._prepared = {}
        self._operations = {}
        self._is_held = False
        self._unfinished = []

    def on_harness_switch_request(self, request, step):
        pane = self._catalog.live_pane(step.pane_id, step.epoch)
        reply = pb.HarnessSwitchReply(
            pane_id=pane.pane_id, epoch=pane.epoch, source_engine=pane.engine, revision=1,
            source_session_id=conversation_id(pane.pane_id), target_engine=step.target_engine,
            message_count=len(self._chats.conversations[pane.pane_id].items))
        match step.kind:
            case pb.HARNESS_SWITCH_REQUEST_KIND_DISCOVER:
                reply.state = pb.HARNESS_SWITCH_STATE_CHOOSING
                for engine in self._catalog.snapshot.engines:
                    if engine.name != pane.engine:
                        reply.targets.add(engine=engine.name, label=engine.name.capitalize())
                request.reply(reply)
            case pb.HARNESS_SWITCH_REQUEST_KIND_PREPARE:
                find(self._catalog.snapshot.engines, "engine", name=step.target_engine)
                reply.state = pb.HARNESS_SWITCH_STATE_READY_TO_SWITCH
                reply.preflight_token = os.urandom(16).hex()
                self._prepared[reply.preflight_token] = (pane.pane_id, step.target_engine)
                request.reply(reply)
            case pb.HARNESS_SWITCH_REQUEST_KIND_START:
                self._start(request, step, reply)
            case pb.HARNESS_SWITCH_REQUEST_KIND_STATUS if step.operation_id in self._operations:
                request.reply(_copy(self._operations[step.operation_id]))
            case _:
                raise Refusal(pb.ERROR_CODE_NOT_FOUND, "no such switch")

    def _start(self, request, step, operation):
        if self._prepared.pop(step.preflight_token, None) != (step.pane_id, step.target_engine):
            raise Refusal(pb.ERROR_CODE_STALE, "the switch was not prepared")
        operation.operation_id = step.operation_id
        self._operations[step.operation_id] = operation
        self._journal.record(request, "harness_switch", step.pane_id)
        _advance(request, operation, pb.HARNESS_SWITCH_STATE_PREPARING)
        operation.conversation_prepared = True
        _advance(request, operation, pb.HARNESS_SWITCH_STATE_OPENING)
        self._unfinished.append((request, operation))
        self._finish_unless_held()

    def _finish_unless_held(self):
        while self._unfinished and not self._is_held:
            request, operation = self._unfinished.pop(0)
            source = self._catalog.live_pane(operation.pane_id, operation.epoch)
            pane = self._catalog.add_agent(source.tab_id, operation.target_engine)
            history = self._chats.conversations[source.pane_id].items
            self._chats.append(pane.pane_id, [_copy(item) for item in history])
            workspace = self._catalog.workspace_of(pane)
            operation.MergeFrom(pb.HarnessSwitchReply(
                destination_pane_id=pane.pane_id, destination_epoch=pane.epoch,
                destination_tab_id=pane.tab_id, destination_workspace_id=workspace.workspace_id,
                destination_session_id=workspace.session_id))
            self._catalog.publish()
            _advance(request, operation, pb.HARNESS_SWITCH_STATE_READY)

    @command
    def hold_switches(self, held):
        """While held, a started switch stays at "opening"."""
        self._is_held = held
        self._finish_unless_held()


def _advance(request, operation, state):
    operation.state = state
    operation.revision += 1
    request.reply(_copy(operation))


def _copy(message):
    return type(message).FromString(message.SerializeToString())
