"""The command line that the menu-bar application expects of its service."""

import asyncio
import sys

from .daemon import Daemon
from .service.store import Folder, Store

USAGE = "usage: duvidud [serve | recover | uninstall --purge]"


def main(arguments):
    folder = Folder()
    match arguments:
        case [] | ["serve"]:
            asyncio.run(Daemon(folder).run())
        case ["recover"]:
            store = Store(folder)
            store.recoveries += 1
            store.save()
        case ["uninstall", "--purge"]:
            folder.purge()
        case _:
            print(USAGE, file=sys.stderr)
            return 2
    return 0
