"""The command line that the menu-bar application expects of its service."""

import asyncio
import os
import signal
import sys

from .daemon import Daemon
from .service.store import Folder, Store

USAGE = "usage: duvidud [serve [--forked] | recover | uninstall --purge]"


def main(arguments):
    folder = Folder()
    match arguments:
        case [] | ["serve"]:
            asyncio.run(Daemon(folder).run())
        case ["serve", "--forked"]:
            _serve_from_worker(folder)
        case ["recover"]:
            return _recover(Store(folder))
        case ["uninstall", "--purge"]:
            folder.purge()
        case _:
            print(USAGE, file=sys.stderr)
            return 2
    return 0


def _recover(store):
    match store.take_recover_mode():
        case "fail":
            print("recover: the stand-in was told to fail", file=sys.stderr)
            return 1
        case "hang":
            signal.pause()
    store.recoveries += 1
    store.save()
    return 0


def _serve_from_worker(folder):
    """As a script that starts the service and waits for it: a signal ends the wrapper alone."""
    worker = os.fork()
    if worker == 0:
        asyncio.run(Daemon(folder).run())
        os._exit(0)
    signal.signal(signal.SIGTERM, lambda *_: os._exit(0))
    os.waitpid(worker, 0)
