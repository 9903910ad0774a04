"""The terminal of each pane. Its program only echoes, and a line never wraps."""

import collections
import dataclasses

from ..channel.frames import Lane
from ..schema import pb, to_json
from ..service.refusal import Refusal
from ..steering import command

CLEAR_SCREEN = b"\x1b[2J\x1b[H"
NEW_LINE = b"\r\n"
HISTORY_LINES = 1000
HISTORY_BYTES = 1 << 20
HISTORY_CHUNK = 16_384


@dataclasses.dataclass
class Attachment:
    route: dict
    connection: int
    resumed: bool
    sequence: int = 0
    offset_from_bottom: int = 0


class Terminals:
    """A pane has one size, which every attachment of it shows; the view of each scrolls alone."""

    def __init__(self, catalog, sessions, journal):
        self._catalog = catalog
        self._sessions = sessions
        self._journal = journal
        self._written = collections.defaultdict(bytearray)
        self._sizes = {}
        self._outputs = []

    def on_subscribe(self, request, wanted):
        self._catalog.live_pane(wanted.pane_id, wanted.epoch)
        if wanted.attachment_id in request.session.attachments:
            raise Refusal(pb.ERROR_CODE_INVALID, "the attachment id is taken")
        # An explicit attach takes the pane over at the phone's size; a resume leaves it as it is.
        resumed = wanted.mode == pb.SUBSCRIBE_MODE_AUTOMATIC_RESUME
        if not resumed or wanted.pane_id not in self._sizes:
            self._sizes[wanted.pane_id] = (wanted.rows, wanted.cols)
        attachment = Attachment(_route(wanted), request.session.connection.number, resumed)
        request.session.attachments[wanted.attachment_id] = attachment
        self._journal.record(request, "terminal_attach", wanted.pane_id)
        request.reply(pb.TerminalAttached(**attachment.route))
        request.reply(self._redraw(request.session, attachment))

    def on_unsubscribe(self, request, route):
        if request.session.attachments.pop(route.attachment_id, None):
            self._journal.record(request, "terminal_end", route.pane_id)

    def on_input(self, request, typed):
        _attachment(request, typed)
        self._write(typed.pane_id, typed.bytes.replace(b"\r", NEW_LINE))

    def on_terminal_submit(self, request, submitted):
        _attachment(request, submitted)
        request.ack(pane_id=submitted.pane_id)
        self._write(submitted.pane_id, submitted.text.encode() + NEW_LINE)

    def on_resize(self, request, size):
        _attachment(request, size)
        self._sizes[size.pane_id] = (size.rows, size.cols)
        for session, attachment in self._attached_to(size.pane_id):
            session.send(self._redraw(session, attachment))

    def on_terminal_scroll(self, request, scroll):
        attachment = _attachment(request, scroll)
        attachment.offset_from_bottom += scroll.lines
        request.reply(self._redraw(request.session, attachment))

    def on_terminal_history_request(self, request, wanted):
        route = _attachment(request, wanted).route
        lines = self._written[wanted.pane_id].split(NEW_LINE)
        history = bytes(NEW_LINE.join(lines[-HISTORY_LINES:])[-HISTORY_BYTES:])
        returned_lines = history.count(NEW_LINE) + 1
        for offset in range(0, max(len(history), 1), HISTORY_CHUNK):
            end = offset + HISTORY_CHUNK
            request.reply(pb.TerminalHistory(
                **route, available=True, bytes=history[offset:end], returned_lines=returned_lines,
                limited=returned_lines < len(lines), offset=offset, complete=end >= len(history)),
                Lane.FILE)

    def _redraw(self, session, attachment):
        """Sends the whole screen, and returns the viewport that it shows."""
        pane_id = attachment.route["pane_id"]
        rows, _ = self._sizes[pane_id]
        lines = self._written[pane_id].split(NEW_LINE)
        top = max(len(lines) - rows, 0)
        offset = attachment.offset_from_bottom = min(max(attachment.offset_from_bottom, 0), top)
        shown = lines[top - offset:][:rows]
        self._output(session, attachment, CLEAR_SCREEN + NEW_LINE.join(shown), full=True)
        return pb.TerminalViewport(**attachment.route, offset_from_bottom=offset,
                                   max_offset_from_bottom=top, viewport_rows=rows)

    def _write(self, pane_id, data):
        """New output brings a scrolled view back to the bottom."""
        self._written[pane_id] += data
        for session, attachment in self._attached_to(pane_id):
            if attachment.offset_from_bottom:
                attachment.offset_from_bottom = 0
                session.send(self._redraw(session, attachment))
            else:
                self._output(session, attachment, data, full=False)

    def _output(self, session, attachment, data, full):
        attachment.sequence += 1
        rows, cols = self._sizes[attachment.route["pane_id"]]
        output = pb.TerminalOutput(**attachment.route, sequence=attachment.sequence, full=full,
                                   rows=rows, cols=cols, bytes=data)
        self._outputs.append({"connection": session.connection.number} | to_json(output))
        session.send(output)

    def _attached_to(self, pane_id):
        return [(session, attachment) for session in self._sessions.live
                for attachment in session.attachments.values()
                if attachment.route["pane_id"] == pane_id]

    @command
    def terminal(self, pane_id):
        rows, cols = self._sizes.get(pane_id, (0, 0))
        return {"text": self._written[pane_id].decode(errors="replace"), "rows": rows,
                "cols": cols, "attachments": [dataclasses.asdict(attachment)
                                              for _, attachment in self._attached_to(pane_id)]}

    @command
    def terminal_outputs(self, pane_id):
        """Every `TerminalOutput` sent for the pane, in order, with the connection it went to."""
        return [output for output in self._outputs if output["pane_id"] == pane_id]

    @command
    def write_terminal(self, pane_id, text):
        self._write(pane_id, text.encode())

    @command
    def end_terminal(self, pane_id, reason="the pane has exited"):
        for session, attachment in self._attached_to(pane_id):
            del session.attachments[attachment.route["attachment_id"]]
            session.send(pb.TerminalEnded(**attachment.route, reason=reason))


def _route(body):
    return {"pane_id": body.pane_id, "epoch": body.epoch, "attachment_id": body.attachment_id}


def _attachment(request, body):
    attachment = request.session.attachments.get(body.attachment_id)
    if not attachment or attachment.route != _route(body):
        raise Refusal(pb.ERROR_CODE_STALE, "no such attachment")
    return attachment
