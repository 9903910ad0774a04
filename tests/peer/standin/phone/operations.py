"""Requests that change the host or the phone's standing with it, each answered by an `Ack`."""

from ..schema import pb
from ..service.refusal import find


class Operations:
    def __init__(self, catalog, switchboard, chats, journal):
        self._catalog = catalog
        self._switchboard = switchboard
        self._chats = chats
        self._journal = journal

    def on_start_agent(self, request, start):
        snapshot = self._catalog.snapshot
        find(snapshot.engines, "engine", name=start.engine)
        if start.HasField("tab_id"):
            tab = find(snapshot.tabs, "tab", tab_id=start.tab_id)
        else:
            tab = self._catalog.add_tab(start.workspace_id, start.engine)
        pane = self._catalog.add_agent(tab.tab_id, start.engine)
        if start.first_prompt:
            self._chats.append(pane.pane_id,
                               [pb.ChatItem(user=pb.ChatUser(text=start.first_prompt))])
        self._journal.record(request, "start_agent", start.engine, device_id="phone")
        request.ack(workspace_id=tab.workspace_id, pane_id=pane.pane_id)
        self._catalog.publish()

    def on_refresh_engines(self, request, _body):
        request.ack()
        self._catalog.publish()

    def on_install_hooks(self, request, profile):
        request.ack(status_message=self._catalog.install_hooks(profile))

    def on_uninstall_hooks(self, request, profile):
        request.ack(status_message=self._catalog.uninstall_hooks(profile))

    def on_tamlo_update(self, request, _body):
        request.ack(status_message=self._catalog.update_tamlo())

    def on_register_push(self, request, registration):
        store = self._switchboard.store
        key = registration.display_public_key if registration.enabled else b""
        store.devices[request.session.device_id].display_key = key.hex()
        store.save()
        request.ack()

    def on_register_activity(self, request, _body):
        request.ack()

    def on_register_activity_start(self, request, _body):
        request.ack()

    def on_unpair_device(self, request, _body):
        request.ack()
        self._switchboard.revoke(request.session.device_id)
