"""What outlives a run: the host's identity, its ports and its paired devices."""

import contextlib
import dataclasses
import json
import os
import pathlib

from ..channel.keys import Identity, sha256
from ..steering import command


class Folder:
    """The service's files below the user's home."""

    def __init__(self):
        self.path = pathlib.Path.home() / ".local/state/velmor"
        self.control_socket = self.path / "control.sock"
        self.steering_socket = self.path / "stand-in.sock"
        self.state = self.path / "stand-in.json"

    def remove_sockets(self):
        self.steering_socket.unlink(missing_ok=True)
        self.control_socket.unlink(missing_ok=True)

    def purge(self):
        """Leaves the folder itself when it holds anything else."""
        self.remove_sockets()
        self.state.unlink(missing_ok=True)
        with contextlib.suppress(OSError):
            self.path.rmdir()


@dataclasses.dataclass
class Device:
    public_key: str
    label: str = ""
    display_key: str = ""

    @property
    def fingerprint(self):
        return sha256(bytes.fromhex(self.public_key)).hex()


class Store:
    """Devices are keyed by their id. Ids and keys are hexadecimal text."""

    def __init__(self, folder):
        self._file = folder.state
        folder.path.mkdir(mode=0o700, parents=True, exist_ok=True)
        saved = json.loads(self._file.read_text()) if self._file.exists() else _first_state()
        self.identity = Identity(bytes.fromhex(saved["identity"]))
        self.devices = {id_: Device(**device) for id_, device in saved["devices"].items()}
        self.ports = saved["ports"]
        self.recoveries = saved["recoveries"]
        self.recover_misbehaviour = saved.get("recover_misbehaviour",
                                              {"mode": "none", "times": None})

    def save(self):
        draft = self._file.with_suffix(f".{os.getpid()}")
        draft.touch(mode=0o600)
        draft.write_text(json.dumps({
            "identity": self.identity.scalar.hex(),
            "devices": {id_: dataclasses.asdict(device) for id_, device in self.devices.items()},
            "ports": self.ports,
            "recoveries": self.recoveries,
            "recover_misbehaviour": self.recover_misbehaviour,
        }))
        draft.replace(self._file)

    @command
    def misbehave_recover(self, mode, times=None):
        """Has later runs of `recover` "fail" or "hang", or behave again with "none"."""
        assert mode in ("none", "fail", "hang"), mode
        self.recover_misbehaviour = {"mode": mode, "times": times}
        self.save()

    def take_recover_mode(self):
        """Counts as one of the `times` when it applies."""
        misbehaviour = self.recover_misbehaviour
        if misbehaviour["times"] == 0:
            return "none"
        if misbehaviour["times"]:
            misbehaviour["times"] -= 1
            self.save()
        return misbehaviour["mode"]

    @command
    def add_device(self, device_id, public_key, label=""):
        """Pairs a device without a handshake."""
        self.devices[device_id] = Device(public_key, label)
        self.save()


def _first_state():
    phone = {"public_key": Identity().public_key.hex(), "label": "Ada's iPhone"}
    return {"identity": Identity().scalar.hex(), "devices": {os.urandom(16).hex(): phone},
            "ports": {}, "recoveries": 0}
