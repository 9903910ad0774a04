"""Writes the reference of the core's C interface for a caller in another language: how each
argument and result of each export passes, the numbers of the errors' and enums' cases, the layout
of every record and union, and the checksums to check at start-up.

    python3 -m generate.reference <schema folder> <output folder>
"""

import sys

from . import idl
from .exports import _c_type
from .model import INTEGERS, Enum, Record
from .records import write

_HEAD = """\
<!-- Generated from core/schema. Do not edit. -->
# The core's C interface, export by export

This is `velmor_core.h` as another language calls it. The core's interface page (docs/core-interface.md
in the source) says how a call ends and who owns a buffer; this one says, for each export, how each
argument and the result pass, and how each value is laid out.

## Passing

| Type | Passes as |
|---|---|
| u16, u32, u64, i32 | itself |
| bool | `int8_t`, 0 or 1 |
| an object | its handle, `uint64_t`; a method takes the receiver's first. A handle passed in carries a reference that the call takes, also when it fails, so the caller passes a clone of its own; one returned carries a reference of the caller's |
| string, bare | a `CallBuffer` of the text's UTF-8 bytes alone, without a length |
| anything else | a `CallBuffer` holding exactly one value, laid out as below |

Inside a value everything is big-endian and without padding:

| Type | Bytes |
|---|---|
| u16, u32, i32, u64 | 2, 4, 4, 8 |
| bool | 1: 0 or 1 |
| string, bytes | an i32 length, then the bytes (UTF-8 for a string) |
| T? | 0, or 1 and the value |
| [T] | an i32 count, then the elements |
| record | its fields in the order listed below |
| enum | an i32: the case's number below, which for an enum of the wire schema is its wire value plus one |
| union | an i32, the case's number below, then the case's fields |

So a bare `bytes` argument, unlike a bare `string`, carries its length in front.

A bare text is read as it stands, and reading it never fails. Where the bytes aren't UTF-8, the
export refuses the call with the error case that its table names for that argument, before it does
anything else; an argument that is taken as it stands says what becomes of such a text in the
export's own words. The C++ bindings refuse such text where the core does, and elsewhere repair it
with U+FFFD before the call.

An operation's error, left in `error_buf` with code 1, is a value of its error enum: an i32, the
case's number below. Any export may also end with code 2 and a text in `error_buf` (bare UTF-8): an
argument that doesn't hold one well-formed value, or a fault inside the core.
"""


def _type(of):
    return {"optional": f"{of.name}?", "list": f"[{of.name}]"}.get(of.shape, of.name)


def _passing(interface, of, result=False):
    if of.is_bare(*INTEGERS):
        return "itself"
    if of.is_bare("bool"):
        return "`int8_t`, 0 or 1"
    if of.is_bare(*interface.objects):
        return "a handle" if result else "a handle, taken"
    if of.is_bare("string"):
        return "bare UTF-8"
    if of.is_bare("bytes"):
        return "one value: an i32 length, then the bytes"
    return "one value"


def _cell(text):
    return text.replace("|", "\\|")


def _operation(interface, operation):
    lines = [f"### `{operation.export}`", ""]
    if operation.doc:
        lines += [operation.doc, ""]
    lines += ["| | Type | C | Passes as |", "|---|---|---|---|"]
    if operation.kind == "method":
        lines.append(f"| receiver | {operation.owner} | `uint64_t` | a handle, taken |")
    for each in operation.arguments:
        passing = _passing(interface, each.type)
        if each.refusal:
            passing += f"; not UTF-8, refused as `{operation.error}.{each.refusal}`"
        elif each.type.is_bare("string"):
            passing += "; taken as it stands, UTF-8 or not"
        lines.append(f"| {each.name} | `{_cell(_type(each.type))}` | "
                     f"`{_c_type(interface, each.type)}` | {passing} |")
    if operation.result:
        lines.append(f"| result | `{_cell(_type(operation.result))}` | "
                     f"`{_c_type(interface, operation.result)}` | "
                     f"{_passing(interface, operation.result, result=True)} |")
    lines += ["", f"Throws `{operation.error}`." if operation.error
              else "Has no error of its own: it never ends with code 1.", ""]
    return lines


def _fields(fields):
    if not fields:
        return ["No fields.", ""]
    return ["| # | Field | Type |", "|---|---|---|",
            *(f"| {number} | {each.name} | `{_cell(_type(each.type))}` |"
              for number, each in enumerate(fields, 1)), ""]


def _declared(declared):
    lines = [f"### {declared.name}", ""]
    if declared.doc:
        lines += [declared.doc, ""]
    if isinstance(declared, Record):
        return lines + ["A record.", "", *_fields(declared.fields)]
    kind = "A union"
    if isinstance(declared, Enum):
        kind = "An error enum" if declared.is_error else "An enum"
    if isinstance(declared, Enum):
        return lines + [f"{kind}; its cases:", "", "| Number | Case |", "|---|---|",
                        *(f"| {number} | {case.name} |"
                          for number, case in enumerate(declared.cases, 1)), ""]
    lines += [f"{kind}; its cases:", "", "| Number | Case | Holds |", "|---|---|---|"]
    for number, case in enumerate(declared.cases, 1):
        if case.record:
            holds = f"the record {case.record}"
        else:
            holds = ", ".join(f"{each.name}: `{_cell(_type(each.type))}`"
                              for each in case.fields) or "nothing"
        lines.append(f"| {number} | {case.name} | {holds} |")
    return lines + [""]


def reference(interface):
    checks = ["| Export | Checksum |", "|---|---|",
              *(f"| `{each.checksum_export}` | {each.checksum} |" for each in interface.operations)]
    lines = [_HEAD, "## At start-up", "",
             f"`velmor_core_contract_version()` returns {interface.contract}, and each checksum "
             "export below returns its number. A caller made for this interface checks all of "
             "them before its first call, and refuses a core for which any differs: its exports "
             "may take or give other values under the same names.", "", *checks, "",
             "## Functions", ""]
    for each in interface.functions:
        lines += _operation(interface, each)
    for each in interface.objects.values():
        lines += [f"## {each.name}", ""]
        if each.doc:
            lines += [each.doc, ""]
        lines += [f"`{each.clone_export}(handle, status)` gives a new reference to the object, and "
                  f"`{each.free_export}(handle, status)` lets one go.", ""]
        for operation in each.operations:
            lines += _operation(interface, operation)
    errors = [each for each in interface.types.values() if isinstance(each, Enum) and each.is_error]
    others = [each for each in interface.types.values() if each not in errors]
    lines += ["## Errors", ""]
    for each in errors:
        lines += _declared(each)
    lines += ["## Types", ""]
    for each in sorted(others, key=lambda declared: declared.name):
        lines += _declared(each)
    return "\n".join(lines).rstrip("\n") + "\n"


def files(interface):
    return {"velmor_core.md": reference(interface)}


if __name__ == "__main__":
    write(sys.argv[2], files(idl.load(sys.argv[1])))
