"""Fails unless the reference beside the header says what the library does: every export of the
header with as many arguments, the contract version and the checksums that the library returns,
and the errors' numbers that it leaves in the status.

    reference_is_the_library.py <header> <reference> <library>
"""

import ctypes
import re
import sys
from pathlib import Path

header, reference = (Path(each).read_text() for each in sys.argv[1:3])
library = ctypes.CDLL(sys.argv[3])
faults = []


class CallBuffer(ctypes.Structure):
    _fields_ = [("capacity", ctypes.c_uint64), ("len", ctypes.c_uint64),
                ("data", ctypes.POINTER(ctypes.c_uint8))]


class ByteView(ctypes.Structure):
    _fields_ = [("len", ctypes.c_int32), ("data", ctypes.c_char_p)]


class CallStatus(ctypes.Structure):
    _fields_ = [("code", ctypes.c_int8), ("error_buf", CallBuffer)]


def export(name, result, *arguments):
    function = getattr(library, name)
    function.restype, function.argtypes = result, list(arguments)
    return function


from_bytes = export("velmor_core_buffer_from_bytes", CallBuffer, ByteView,
                    ctypes.POINTER(CallStatus))
release = export("velmor_core_buffer_free", None, CallBuffer, ctypes.POINTER(CallStatus))


def buffer(data):
    return from_bytes(ByteView(len(data), data), ctypes.byref(CallStatus()))


def error_of(call, *arguments):
    """The status that a call leaves: its code and the bytes of its error."""
    status = CallStatus()
    outcome = call(*arguments, ctypes.byref(status))
    if isinstance(outcome, CallBuffer):
        release(outcome, ctypes.byref(CallStatus()))
    error = ctypes.string_at(status.error_buf.data, status.error_buf.len)
    release(status.error_buf, ctypes.byref(CallStatus()))
    return status.code, error


def section(export_name):
    """The reference's entry for an export, up to the next one."""
    parts = reference.split(f"### `{export_name}`\n")
    if len(parts) != 2:
        faults.append(f"{export_name} has {len(parts) - 1} entries in the reference")
        return ""
    return re.split(r"^##", parts[1], flags=re.M)[0]


def case_number(enum, case):
    entry = re.split(r"^##", reference.split(f"### {enum}\n")[1], flags=re.M)[0]
    return int(re.search(rf"^\| (\d+) \| {case} \|", entry, re.M).group(1))


operations = re.findall(r"^\S+ (velmor_core_fn_(?:func|constructor|method)_\w+)\((.*)\);$",
                        header, re.M)
if not operations:
    sys.exit("the header declares no operation")
for name, parameters in operations:
    # The status comes last, and is no argument of the operation.
    expected = parameters.count(",")
    rows = re.findall(r"^\| (\w+) \|", section(name), re.M)
    if len([row for row in rows if row != "result"]) != expected:
        faults.append(f"{name}: {expected} arguments in the header, the reference lists {rows}")

checksums = dict(re.findall(r"^\| `(velmor_core_checksum_\w+)` \| (\d+) \|$", reference, re.M))
declared = re.findall(r"^uint16_t (velmor_core_checksum_\w+)\(void\);$", header, re.M)
if sorted(checksums) != sorted(declared):
    faults.append(f"checksums the reference lacks: {set(declared) - set(checksums)}; "
                  f"that the header lacks: {set(checksums) - set(declared)}")
for name, value in checksums.items():
    if name in declared and export(name, ctypes.c_uint16)() != int(value):
        faults.append(f"{name} returns {export(name, ctypes.c_uint16)()}, the reference {value}")
contract = re.search(r"`velmor_core_contract_version\(\)` returns (\d+)", reference)
if int(contract.group(1)) != export("velmor_core_contract_version", ctypes.c_uint32)():
    faults.append("the contract version differs")


def expect(what, outcome, wanted):
    if outcome != wanted:
        faults.append(f"{what}: the library leaves {outcome}, the reference says {wanted}")


def number(enum, case):
    return case_number(enum, case).to_bytes(4, "big")


status = ctypes.POINTER(CallStatus)
parse = export("velmor_core_fn_func_parse_pairing_payload", CallBuffer, CallBuffer,
               ctypes.c_uint64, status)
expect("an invite that doesn't parse", error_of(parse, buffer(b"not an invite"), 0),
       (1, number("FfiError", "InvalidPairingPayload")))
terminals = export("velmor_core_fn_constructor_clientterminalattachment_new", ctypes.c_uint64,
                   status)(ctypes.byref(CallStatus()))
subscribe = export("velmor_core_fn_method_clientterminalattachment_begin_subscribe", CallBuffer,
                   ctypes.c_uint64, CallBuffer, ctypes.c_uint64, ctypes.c_uint32, ctypes.c_uint32,
                   status)
expect("a terminal of no rows", error_of(subscribe, terminals, buffer(b"pane"), 1, 0, 80),
       (1, number("TerminalAttachmentError", "InvalidDimensions")))
# An enum of the wire schema is numbered from one where the wire counts from nought.
update = export("velmor_core_fn_func_hook_engine_update_version", CallBuffer, CallBuffer,
                CallBuffer, status)
engines = len(re.findall(r"^\| \d+ \|", re.split(r"^##", reference.split("### HookEngine\n")[1],
                                                 flags=re.M)[0], re.M))
expect("the last engine", error_of(update, buffer(engines.to_bytes(4, "big")), buffer(b"1"))[0], 0)
expect("an engine past the last", error_of(update, buffer((engines + 1).to_bytes(4, "big")),
                                            buffer(b"1"))[0], 2)

if faults:
    sys.exit("\n".join(faults))
