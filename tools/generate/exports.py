"""Writes the core's C header and the functions behind it.

    python3 -m generate.exports <schema folder> <output folder>
"""

import sys

from . import idl
from .core_records import NAMESPACE
from .model import INTEGERS
from .records import BANNER, comment, cpp_type, indented, write

_HEADER_HEAD = """
// The exported interface of the Velmor core. Every function is synchronous, and any thread may
// call it. docs/core-interface.md describes ownership and the encoding of values.

#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#pragma GCC visibility push(default)

/// Bytes from the core's allocator. An argument passes to the core; a result passes to the caller,
/// who releases it with `velmor_core_buffer_free`. `data` is null only when both sizes are 0.
typedef struct CallBuffer {
    uint64_t capacity;
    uint64_t len;
    uint8_t* data;
} CallBuffer;

/// Bytes that the caller keeps.
typedef struct ByteView {
    int32_t len;
    const uint8_t* data;
} ByteView;

enum {
    VELMOR_CALL_SUCCESS = 0,
    /// `error_buf` holds the case of the operation's error.
    VELMOR_CALL_ERROR = 1,
    /// An argument was malformed, or the core met an internal fault. `error_buf` holds a text.
    VELMOR_CALL_PANIC = 2
};

/// The outcome of a call. The caller zeroes it; the core writes it only on failure.
typedef struct CallStatus {
    int8_t code;
    CallBuffer error_buf;
} CallStatus;

/// A buffer of `size` zero bytes.
CallBuffer velmor_core_buffer_alloc(uint64_t size, CallStatus* status);
/// A buffer with a copy of `bytes`.
CallBuffer velmor_core_buffer_from_bytes(ByteView bytes, CallStatus* status);
void velmor_core_buffer_free(CallBuffer buffer, CallStatus* status);
/// Takes `buffer` over and returns it with room for `additional` more bytes.
CallBuffer velmor_core_buffer_reserve(CallBuffer buffer, uint64_t additional, CallStatus* status);

uint32_t velmor_core_contract_version(void);
"""

_HEADER_TAIL = """
#pragma GCC visibility pop

#ifdef __cplusplus
}
#endif
"""


def _c_type(interface, of):
    if of is None:
        return "void"
    if of.is_bare(*INTEGERS):
        return cpp_type(of).removeprefix("std::")
    if of.is_bare("bool"):
        return "int8_t"
    return "uint64_t" if of.is_bare(*interface.objects) else "CallBuffer"


def _signature(interface, operation):
    parameters = ["uint64_t handle"] if operation.kind == "method" else []
    parameters += [f"{_c_type(interface, each.type)} {each.name}" for each in operation.arguments]
    return (f"{_c_type(interface, operation.result)} {operation.export}"
            f"({', '.join([*parameters, 'CallStatus* status'])})")


def _checksum_signature(operation):
    return f"uint16_t {operation.checksum_export}(void)"


def header(interface):
    def declarations(operations):
        return [line for each in operations for line in (
            *comment(each.doc), f"{_signature(interface, each)};", f"{_checksum_signature(each)};",
            "")]

    lines = [BANNER + "\n" + _HEADER_HEAD, *declarations(interface.functions)]
    for each in interface.objects.values():
        lines += [f"// {each.name}", "",
                  f"uint64_t {each.clone_export}(uint64_t handle, CallStatus* status);",
                  f"void {each.free_export}(uint64_t handle, CallStatus* status);", "",
                  *declarations(each.operations)]
    return "\n".join(lines[:-1]) + "\n" + _HEADER_TAIL


def _value_type(interface, of):
    return f"Object<{of.name}>" if of.is_bare(*interface.objects) else cpp_type(of)


def _call(operation):
    values = ", ".join(f"std::move({each.name}_value)" for each in operation.arguments)
    if operation.kind == "func":
        return f"{operation.name}({values})"
    if operation.kind == "method":
        return f"receiver->{operation.name}({values})"
    if operation.name != "new":
        return f"{operation.owner}::{operation.name}({values})"
    if operation.error:
        return f"{operation.owner}::create({values})"
    return f"std::make_shared<{operation.owner}>({values})"


def _shim(interface, operation):
    # Everything handed over gets an owner before the first lift, so that a failure releases it all.
    owners = [f'Argument<{_value_type(interface, each.type)}> {each.name}_argument("{each.name}", '
              f"{each.name});" for each in operation.arguments]
    if operation.kind == "method":
        owners.insert(0, f"const Reference<{operation.owner}> receiver(handle);")
    lifts = [f"auto {each.name}_value = {each.name}_argument.lift();"
             for each in operation.arguments]
    call = f"return {_call(operation)};"
    refusals = [f"{{{each.name}_value, {operation.error}::{each.refusal}}}"
                for each in operation.arguments if each.refusal]
    if refusals:
        call = [f"return unless_ill_formed<{operation.error}>({{{', '.join(refusals)}}}, [&] {{",
                f"    {call}", "});"]
    result = _value_type(interface, operation.result) if operation.result else "void"
    outcome = ", ".join(filter(None, [result, operation.error]))
    return [f'{_signature(interface, operation)} {{',
            *indented([*owners, f"return core_call<{outcome}>(status, [&] {{",
                       *indented([*lifts, *([call] if isinstance(call, str) else call)]), "});"]),
            "}",
            f'{_checksum_signature(operation)} {{ return {operation.checksum}; }}']


def _lifetime(of):
    return [f'uint64_t {of.clone_export}(uint64_t handle, CallStatus*) {{',
            f"    return Reference<{of.name}>::clone(handle);",
            "}",
            f'void {of.free_export}(uint64_t handle, CallStatus* status) {{',
            f"    core_call<void>(status, [&] {{ Reference<{of.name}>::release(handle); }});",
            "}"]


def shims(interface):
    # Outside any namespace, so that each takes its linkage and visibility from the header.
    blocks = [[BANNER], ['#include "velmor_core.h"'],
              ['#include "ffi/exports/call_frame.h"', '#include "ffi/exports/operations.h"'],
              ["using namespace velmor::core;", f"using namespace {NAMESPACE};"],
              [f"uint32_t velmor_core_contract_version() {{ return {interface.contract}; }}"],
              *map(_lifetime, interface.objects.values()),
              *(_shim(interface, each) for each in interface.operations)]
    return "\n\n".join("\n".join(block) for block in blocks) + "\n"


def files(interface):
    return {"velmor_core.h": header(interface), "exports.cpp": shims(interface)}


if __name__ == "__main__":
    write(sys.argv[2], files(idl.load(sys.argv[1])))
