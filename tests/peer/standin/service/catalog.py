"""Everything that the host has to show, and the changes that the menu and phones ask for."""

import itertools

from ..schema import from_json, pb, to_json
from ..steering import command
from . import sample
from .refusal import Refusal, find


class Catalog:
    def __init__(self, identity):
        self.snapshot = sample.catalog(identity)
        self.on_change = lambda: None
        self._numbers = itertools.count(1)

    def publish(self):
        """Call after changing the snapshot."""
        self.snapshot.snapshot_seq += 1
        self.on_change()

    def live_pane(self, pane_id, epoch):
        pane = find(self.snapshot.panes, "pane", pane_id=pane_id)
        if pane.HasField("exit"):
            raise Refusal(pb.ERROR_CODE_GONE, "the pane has exited")
        if pane.epoch != epoch:
            raise Refusal(pb.ERROR_CODE_STALE, "the pane was restarted")
        return pane

    def workspace_of(self, pane):
        tab = find(self.snapshot.tabs, "tab", tab_id=pane.tab_id)
        return find(self.snapshot.workspaces, "workspace", workspace_id=tab.workspace_id)

    def add_tab(self, workspace_id, name):
        find(self.snapshot.workspaces, "workspace", workspace_id=workspace_id)
        return self.snapshot.tabs.add(tab_id=f"new-tab-{next(self._numbers)}",
                                      workspace_id=workspace_id, name=name)

    def add_agent(self, tab_id, engine):
        return self.snapshot.panes.add(pane_id=f"new-pane-{next(self._numbers)}", tab_id=tab_id,
                                       epoch=1, title=engine, engine=engine, has_chat=True,
                                       ambient=pb.AMBIENT_STATE_IDLE)

    def install_hooks(self, request):
        self._set_hooks(request, pb.HOOK_INSTALL_STATE_INSTALLED, sample.HOOK_SET_VERSION)
        return "installed"

    def uninstall_hooks(self, request):
        self._set_hooks(request, pb.HOOK_INSTALL_STATE_NONE, 0)
        return "removed"

    def update_tamlo(self):
        if not self.snapshot.tamlo.update_supported:
            raise Refusal(pb.ERROR_CODE_REFUSED, "tamlo can't be updated from here")
        return "already up to date"

    def _set_hooks(self, request, state, version):
        profile = find(self.snapshot.hooks.profiles, "hook profile",
                       engine=request.engine, profile_path=request.profile_path)
        profile.state, profile.hook_set_version = state, version
        self.publish()

    @command
    def catalog(self):
        return to_json(self.snapshot)

    @command
    def set_catalog(self, **fields):
        """Replaces the given fields of the snapshot; null clears one."""
        replacement = from_json(pb.CatalogSnapshot, fields)
        for name in fields:
            self.snapshot.ClearField(name)
        self.snapshot.MergeFrom(replacement)
        self.publish()
