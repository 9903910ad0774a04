"""Writes the core's interface records and their layouts.

    python3 -m generate.core_records <schema folder> <output folder>
"""

import sys

from . import idl
from .model import Enum, Record, Union
from .records import Dialect, case_type, indented, source, structs, write

NAMESPACE = "velmor::core::ffi"
DIALECT = Dialect(NAMESPACE, member=str, enumerator=lambda enum, name: name)

# The layers below the interface report this error too, so "base/error.h" declares it.
_DECLARED_BY_HAND = "FfiError"


def _names(array, names):
    texts = ", ".join(f'"{name}"' for name in names)
    return f"static constexpr std::array<std::string_view, {len(names)}> {array}{{{texts}}};"


def _layout(name, lines):
    return ["template <>", f"struct Layout<{name}> {{", *indented(lines), "};"]


def _layouts(declared):
    lines = []
    for name, fields in structs(declared):
        lines += _layout(name, [f"using Fields = {DIALECT.members(name, fields)};",
                                _names("field_names", [each.name for each in fields])])
    if isinstance(declared, Record):
        return lines
    body = [f'static constexpr std::string_view name = "{declared.name}";',
            _names("case_names", [case.name for case in declared.cases])]
    if isinstance(declared, Union):
        alternatives = ", ".join(case_type(declared, case) for case in declared.cases)
        body.append(f"using Cases = Alternatives<{alternatives}>;")
    return lines + _layout(declared.name, body)


def _declaration(declared):
    if isinstance(declared, Enum) and declared.name == _DECLARED_BY_HAND:
        return [f"static_assert(static_cast<int>({declared.name}::{case.name}) == {index});"
                for index, case in enumerate(declared.cases)]
    return DIALECT.declaration(declared)


def files(interface):
    types = interface.types.values()
    includes = ['"base/bytes.h"', '"base/error.h"', "", "<cstdint>", "<optional>", "<string>",
                "<variant>", "<vector>"]
    return {
        "ffi/records.h": source(includes, NAMESPACE, map(_declaration, types), header=True),
        "ffi/records.cpp": source(['"ffi/records.h"'], NAMESPACE, map(DIALECT.definition, types)),
        "ffi/record_layouts.h": source(['"ffi/layout.h"', '"ffi/records.h"'], NAMESPACE,
                                       map(_layouts, types), header=True),
    }


if __name__ == "__main__":
    write(sys.argv[2], files(idl.load(sys.argv[1])))
