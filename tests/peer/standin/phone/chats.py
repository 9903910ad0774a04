"""The conversation of each agent pane: pages, live events and sends."""

import collections
import dataclasses
import datetime

from ..schema import from_json, pb, to_json
from ..service.refusal import Refusal
from ..steering import command

MOST_ITEMS = 256
MOST_BYTES = 122_880
ITEM_OVERHEAD = 8


@dataclasses.dataclass
class Conversation:
    generation: int = 1
    items: list = dataclasses.field(default_factory=list)


@dataclasses.dataclass
class Subscription:
    id: int
    epoch: int
    sequence: int = 1


def conversation_id(pane_id):
    return f"conversation-{pane_id}"


class Chats:
    def __init__(self, catalog, sessions, journal):
        self._catalog = catalog
        self._sessions = sessions
        self._journal = journal
        self.conversations = collections.defaultdict(Conversation)

    def append(self, pane_id, items):
        stored = self.conversations[pane_id].items
        for item in items:
            item.item_index = len(stored) + 1
            item.item_id, item.revision = f"item-{item.item_index}", 1
            item.at = item.at or datetime.datetime.now(datetime.UTC).isoformat(timespec="seconds")
            stored.append(item)
        while items:
            count = _fitting(items, MOST_ITEMS)
            self._announce(pane_id, items[:count])
            items = items[count:]

    def on_chat_subscribe(self, request, wanted):
        conversation = self._conversation(wanted)
        older = conversation.items
        if wanted.before_item:
            subscription = request.session.chats.get(wanted.pane_id)
            if (not subscription or subscription.id != wanted.subscription_id
                    or conversation.generation != wanted.generation):
                raise Refusal(pb.ERROR_CODE_STALE, "the subscription has ended")
            older = older[:wanted.before_item - 1]
        else:
            subscription = Subscription(request.seq, wanted.epoch)
            request.session.chats[wanted.pane_id] = subscription
        first = len(older) - _fitting(older[::-1], min(wanted.count, MOST_ITEMS))
        request.reply(pb.ChatSnapshot(
            pane_id=wanted.pane_id, session_id=conversation_id(wanted.pane_id), model="stand-in",
            items=older[first:], has_more=first > 0,
            state=self._state(wanted.pane_id, subscription)))

    def on_chat_send(self, request, send):
        if (self._conversation(send).generation != send.generation
                or conversation_id(send.pane_id) != send.session_id):
            raise Refusal(pb.ERROR_CODE_STALE, "the conversation has changed")
        self._journal.record(request, "chat_send", send.pane_id)
        request.ack(pane_id=send.pane_id)
        self.append(send.pane_id, [
            pb.ChatItem(user=pb.ChatUser(text=send.text)),
            pb.ChatItem(assistant=pb.ChatAssistant(markdown=answer(send.text))),
        ])

    def _conversation(self, route):
        if not self._catalog.live_pane(route.pane_id, route.epoch).has_chat:
            raise Refusal(pb.ERROR_CODE_INVALID, "the pane has no conversation")
        return self.conversations[route.pane_id]

    def _announce(self, pane_id, items, reset=False):
        for session in self._sessions.live:
            if subscription := session.chats.get(pane_id):
                subscription.sequence += 1
                session.send(pb.ChatEvent(pane_id=pane_id, model="stand-in", items=items,
                                          reset=reset, state=self._state(pane_id, subscription)))

    def _state(self, pane_id, subscription):
        return pb.ChatState(
            epoch=subscription.epoch, session_id=conversation_id(pane_id),
            generation=self.conversations[pane_id].generation, subscription_id=subscription.id,
            sequence=subscription.sequence, health=pb.CHAT_HEALTH_READY,
            capabilities=pb.ChatCapabilities(input_mode=pb.CHAT_INPUT_MODE_PASTE, tasks=True))

    @command
    def chat(self, pane_id):
        return [to_json(item) for item in self.conversations[pane_id].items]

    @command
    def append_chat(self, pane_id, items=(), count=0):
        """Appends `ChatItem`s, then `count` answers that read "Message <item index>"."""
        made = [from_json(pb.ChatItem, item) for item in items]
        first = len(self.conversations[pane_id].items) + len(made) + 1
        made += [pb.ChatItem(assistant=pb.ChatAssistant(markdown=f"Message {index}"))
                 for index in range(first, first + count)]
        self.append(pane_id, made)

    @command
    def revise_chat(self, pane_id, item_index, changes):
        item = self.conversations[pane_id].items[item_index - 1]
        item.MergeFrom(from_json(pb.ChatItem, changes))
        item.revision += 1
        self._announce(pane_id, [item])

    @command
    def reset_chat(self, pane_id):
        """Begins a new, empty generation."""
        self.conversations[pane_id] = Conversation(self.conversations[pane_id].generation + 1)
        self._announce(pane_id, [], reset=True)


def answer(text):
    """What the pane's agent says to a message."""
    return f"On it: {text}"


def _fitting(items, most):
    """How many of the leading items one frame may carry. The first goes in whatever its size."""
    size = 0
    for count, item in enumerate(items[:most]):
        size += item.ByteSize() + ITEM_OVERHEAD
        if size > MOST_BYTES and count:
            return count
    return min(len(items), most)
