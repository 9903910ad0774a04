"""The record of what devices did."""

from ..clock import MINUTE, now_ms
from ..schema import pb, to_json
from ..steering import command

LARGEST_PAGE = 256


class Journal:
    def __init__(self):
        self._entries = []

    def record(self, request, op, target, outcome="ok", device_id=None):
        """Under the device that asked, unless another actor is named."""
        self._append(now_ms(), device_id or request.session.device_id, op, target, outcome)

    def _append(self, at_unix_ms, device_id, op, target, outcome):
        self._entries.append(pb.JournalEntry(seq=len(self._entries) + 1, at_unix_ms=at_unix_ms,
                                             device_id=device_id, op=op, target=target,
                                             outcome=outcome))

    def on_journal_request(self, request, wanted):
        older = self._entries[:wanted.before_seq - 1] if wanted.before_seq else self._entries
        count = min(wanted.count, LARGEST_PAGE)
        request.reply(pb.JournalPage(entries=older[::-1][:count], has_more=len(older) > count))

    @command
    def fill_journal(self, count):
        """Appends entries that lie a minute apart and end now."""
        now = now_ms()
        for age in reversed(range(count)):
            self._append(now - age * MINUTE, "00" * 16, "chat_send", "pane-1", "ok")

    @command
    def journal(self):
        return [to_json(entry) for entry in self._entries]
