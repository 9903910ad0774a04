"""Permission requests of agents, and the phone's decisions on them."""

import uuid

from ..clock import MINUTE, now_ms
from ..schema import pb, to_json
from ..service.refusal import Refusal, find
from ..steering import command


class Approvals:
    def __init__(self, catalog, sessions, journal):
        self._catalog = catalog
        self._sessions = sessions
        self._journal = journal

    def on_decision(self, request, decision):
        pane = self._catalog.live_pane(decision.pane_id, decision.epoch)
        attention = find(self._catalog.snapshot.attention, "permission request",
                         request_id=decision.request_id, pane_id=pane.pane_id)
        if now_ms() >= attention.decision_deadline_unix_ms:
            raise Refusal(pb.ERROR_CODE_STALE, "the request has expired")
        allowed = decision.behavior == pb.DECISION_BEHAVIOR_ALLOW_ONCE
        self._journal.record(request, "decision", pane.pane_id, "allow_once" if allowed else "deny")
        request.ack(pane_id=pane.pane_id)
        self._catalog.snapshot.attention.remove(attention)
        pane.ambient = pb.AMBIENT_STATE_WORKING
        self._catalog.publish()

    def on_clear_attention(self, request, wanted):
        items = self._catalog.snapshot.attention
        for item in [item for item in items if item.pane_id == wanted.pane_id]:
            items.remove(item)
        request.ack(pane_id=wanted.pane_id)
        self._catalog.publish()

    @command
    def ask_approval(self, pane_id, tool="Bash", summary="Run the tests", lifetime_ms=5 * MINUTE):
        pane = find(self._catalog.snapshot.panes, "pane", pane_id=pane_id)
        workspace = self._catalog.workspace_of(pane)
        pane.ambient = pb.AMBIENT_STATE_BLOCKED
        attention = self._catalog.snapshot.attention.add(
            session_id=workspace.session_id, workspace_id=workspace.workspace_id,
            tab_id=pane.tab_id, pane_id=pane_id, epoch=pane.epoch, kind=pb.ATTENTION_KIND_NEEDS_YOU,
            event_class=pb.ATTENTION_EVENT_CLASS_PERMISSION_REQUEST, request_id=str(uuid.uuid4()),
            tool=tool, summary=summary, at_unix_ms=now_ms(),
            decision_deadline_unix_ms=now_ms() + lifetime_ms, approval_engine_verified=True)
        self._catalog.publish()
        self._sessions.broadcast(pb.AttentionEvent(attention=attention))
        return to_json(attention)
