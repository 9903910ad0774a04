"""Writes a table of the exports, so that their fuzz target reaches every one.

    python3 -m generate.export_table <schema folder> <output folder>
"""

import sys

from . import idl
from .records import indented, source, write


def _entry(interface, operation):
    first = operation.arguments[0].type.name if operation.arguments else ""
    takes = operation.owner if operation.kind == "method" else first
    makes = operation.owner if operation.kind == "constructor" else ""
    roles = [f"&{each}" if each in interface.objects else "nullptr" for each in (takes, makes)]
    return f"{{call<{operation.export}>, {', '.join(roles)}}},"


def files(interface):
    objects = [f"inline constexpr ObjectType {each.name}{{{each.clone_export}, {each.free_export}}};"
               for each in interface.objects.values()]
    # Loading an identity writes to whatever path it is given.
    entries = [_entry(interface, each) for each in interface.operations
               if each.name != "load_or_generate"]
    table = ["inline constexpr Export exports[] = {", *indented(entries), "};"]
    return {"export_table.h": source(['"harness.h"'], "velmor::fuzz", [objects, table], header=True)}


if __name__ == "__main__":
    write(sys.argv[2], files(idl.load(sys.argv[1])))
