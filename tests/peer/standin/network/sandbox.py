"""What the network sandbox has set up."""

import json
import os
import pathlib
import ssl


class Sandbox:
    @classmethod
    def current(cls):
        folder = os.environ.get("VELMOR_SANDBOX")
        return folder and cls(pathlib.Path(folder))

    def __init__(self, folder):
        self._folder = folder
        self._network = json.loads((folder / "network.json").read_text())
        self.address = self._network["address"]
        self.neighbour = self._network["neighbour"]
        self.domain = self._network["domain"]

    def tls(self):
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(self._folder / "server.pem", self._folder / "server.key")
        return context

    def ice_servers(self):
        turn = f"turn:turn.{self.domain}:3478?transport="
        return [{"urls": [f"stun:stun.{self.domain}:3478"]},
                {"urls": [turn + "udp", turn + "tcp"], "username": self._network["turn_user"],
                 "credential": self._network["turn_password"]}]
