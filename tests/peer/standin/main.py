"""The command line that the menu-bar application expects of its service."""

import asyncio
import json
import os
import signal
import sys

from .daemon import Daemon
from .service.store import Folder, Store
from .steering import steer

USAGE = """usage: duvidud [serve [--forked] | recover | uninstall --purge]
       duvidud steer COMMAND [ARGUMENTS [KEY]]"""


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
        case ["steer", name, *rest] if len(rest) <= 2:
            return _steer(folder, name, *rest)
        case _:
            print(USAGE, file=sys.stderr)
            return 2
    return 0


def _steer(folder, name, arguments="{}", key=None):
    """Prints a command's result as JSON, or the text of one of its keys as it stands."""
    try:
        result = steer(folder.steering_socket, name, json.loads(arguments))
    except (RuntimeError, json.JSONDecodeError) as error:
        print(f"steer {name}: {error}", file=sys.stderr)
        return 1
    if key is not None:
        if not isinstance(result, dict) or key not in result:
            print(f"steer {name}: the result has no {key}", file=sys.stderr)
            return 1
        result = result[key]
    print(result if isinstance(result, str) else json.dumps(result))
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
