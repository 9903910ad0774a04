"""The believable host that a stand-in starts as."""

import pathlib

from ..clock import DAY, HOUR, MINUTE, now_ms
from ..schema import pb

SERVICE_VERSION = "0.1.0"
PROTOCOL_VERSION = 10
HOOK_SET_VERSION = 3
HOSTNAME = "studio"


def catalog(identity):
    home = pathlib.Path.home()
    return pb.CatalogSnapshot(
        snapshot_seq=1,
        host=_host(identity, home),
        tamlo=pb.TamloState(running=pb.TamloRunning(version="0.9.2"), installed_version="0.9.2",
                            floor="0.9.0", update_supported=True, update_command="tamlo update"),
        engines=[
            pb.Engine(name="claude", version="2.1.270", argv=["claude"], approval_verified=True),
            pb.Engine(name="codex", version="0.154.0", argv=["codex"], approval_verified=True),
        ],
        sessions=[pb.Session(session_id="session-1", name="main")],
        workspaces=[
            pb.Workspace(workspace_id=f"workspace-{number}", session_id="session-1",
                         path=str(home / "code" / name), name=name)
            for number, name in ((1, "harbor"), (2, "almanac"))
        ],
        tabs=[
            pb.Tab(tab_id="tab-1", workspace_id="workspace-1", name="agents"),
            pb.Tab(tab_id="tab-2", workspace_id="workspace-2", name="docs"),
        ],
        panes=_panes(home),
        usage_accounts=_logins(home),
        hooks=pb.HookStatus(profiles=[
            _hooks(pb.HOOK_ENGINE_CLAUDE, home / ".claude", "2.1.270",
                   pb.HOOK_INSTALL_STATE_INSTALLED, HOOK_SET_VERSION),
            _hooks(pb.HOOK_ENGINE_CLAUDE, home / ".claude-work", "2.1.270",
                   pb.HOOK_INSTALL_STATE_OUTDATED, HOOK_SET_VERSION - 1),
            _hooks(pb.HOOK_ENGINE_CODEX, home / ".codex", "0.154.0",
                   pb.HOOK_INSTALL_STATE_NONE, 0),
        ]),
        daemon=pb.DaemonStatus(daemon_version=SERVICE_VERSION, latest_version=SERVICE_VERSION,
                               compatibility=pb.DAEMON_COMPATIBILITY_COMPATIBLE,
                               peer_protocol_min=PROTOCOL_VERSION,
                               peer_protocol_max=PROTOCOL_VERSION))


def _host(identity, home):
    machine = pb.Machine(model_name="Stand-in", memory="32 GB", kind=pb.MACHINE_KIND_DESKTOP)
    return pb.Host(roots=[str(home / "code")], peer=pb.Peer(
        device_id=identity.fingerprint[:16], key_fingerprint=identity.fingerprint,
        verified_hostname=HOSTNAME, operating_system="Linux", os_user="ada", architecture="x86_64",
        app_version=SERVICE_VERSION, machine=machine))


def _panes(home):
    def agent(number, tab, title, engine, ambient, login, profile):
        return pb.Pane(pane_id=f"pane-{number}", tab_id=tab, epoch=1, title=title, engine=engine,
                       ambient=ambient, has_chat=True, usage_account_id=login,
                       hook_profile_path=str(home / profile),
                       last_assistant_message_at_unix_ms=now_ms() - number * 4 * MINUTE)

    return [
        agent(1, "tab-1", "Speed up the importer", "claude", pb.AMBIENT_STATE_WORKING,
              "login-work", ".claude-work"),
        agent(2, "tab-1", "Review the tide tables", "codex", pb.AMBIENT_STATE_IDLE,
              "login-codex", ".codex"),
        agent(3, "tab-2", "Draft the release notes", "claude", pb.AMBIENT_STATE_DONE,
              "login-personal", ".claude"),
        pb.Pane(pane_id="pane-4", tab_id="tab-2", epoch=1, title="shell",
                ambient=pb.AMBIENT_STATE_IDLE),
    ]


def _logins(home):
    """One with plenty left, one past the half, one paused and one signed out."""
    def login(engine, label, plan, profile, reading):
        return pb.UsageAccount(engine=engine, account_id=f"login-{label}", label=label, plan=plan,
                               profiles=[str(home / profile)], email=f"{label}@velmor.example",
                               reading=reading)

    paused = _reading(1000, 830, "app-server")
    paused.block.reason = "Usage limit reached"
    paused.block.resets_at_unix_ms = paused.windows[0].resets_at_unix_ms
    signed_out = pb.UsageReading(status=pb.USAGE_STATUS_USAGE_NEEDS_AUTH, read_at_unix_ms=now_ms())
    return [
        login("claude", "personal", "pro", ".claude", _reading(180, 310, "keychain")),
        login("claude", "work", "max", ".claude-work", _reading(720, 540, "keychain")),
        login("codex", "codex", "plus", ".codex", paused),
        login("codex", "spare", "", ".codex-spare", signed_out),
    ]


def _reading(session_permille, week_permille, source):
    now = now_ms()
    return pb.UsageReading(
        official=True, read_at_unix_ms=now - 2 * MINUTE, headline_id="session", source=source,
        windows=[
            pb.LimitWindow(id="session", label="Session", used_permille=session_permille,
                           resets_at_unix_ms=now + 3 * HOUR),
            pb.LimitWindow(id="week", label="Week", used_permille=week_permille,
                           resets_at_unix_ms=now + 4 * DAY),
        ])


def _hooks(engine, path, engine_version, state, version):
    return pb.HookProfile(engine=engine, profile_path=str(path), state=state,
                          hook_set_version=version, engine_version=engine_version,
                          catalog_verified=True)
