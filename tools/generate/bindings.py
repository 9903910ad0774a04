"""Writes the application's side of the interface: records, wrapper classes and functions.

    python3 -m generate.bindings <schema folder> <output folder>
"""

import re
import sys

from . import idl
from .model import INTEGERS, Enum, Record, Union
from .records import Dialect, case_type, comment, cpp_type, indented, source, structs, write

_NAMESPACE = "velmor"


def _lower_camel(name):
    """`pane_id` and `PaneId` become `paneId`."""
    name = re.sub(r"_(.)", lambda found: found[1].upper(), name)
    return name[0].lower() + name[1:]


def _doc(text):
    """Respells the fields and operations that a comment quotes."""
    return re.sub(r"`([a-z]\w+)`", lambda found: f"`{_lower_camel(found[1])}`", text)


_DIALECT = Dialect(_NAMESPACE, member=_lower_camel, doc=_doc,
                   enumerator=lambda enum, name: name if enum.is_error else _lower_camel(name))


def _own(name):
    return f'"VelmorCoreFFI/{name}.h"'


def _hashed_types(interface):
    names = []
    for declared in interface.types.values():
        names += [name for name, _ in structs(declared)]
        names += [declared.name] if isinstance(declared, Union) else []
    return names


def _enums(interface):
    return [each for each in interface.types.values() if isinstance(each, Enum)]


def _records_header(interface):
    case_names = ["/// The name of a case, as the code spells it.",
                  *(f"std::string_view caseName({each.name} value);" for each in _enums(interface))]
    hashes = [f"template <> struct std::hash<velmor::{name}> : velmor::ValueHash<velmor::{name}> {{}};"
              for name in _hashed_types(interface)]
    includes = [_own("Values"), "", "<cstdint>", "<optional>", "<string>", "<string_view>",
                "<variant>", "<vector>"]
    return source(includes, _NAMESPACE,
                  [*map(_DIALECT.declaration, interface.types.values()), case_names],
                  header=True, epilogue=["", *hashes])


def _case_name(enum):
    names = ", ".join(f'"{_DIALECT.enumerator(enum, case.name)}"' for case in enum.cases)
    return [f"std::string_view caseName({enum.name} value) {{",
            f"    static constexpr std::array names{{{names}}};",
            "    return names.at(static_cast<std::size_t>(value));", "}"]


def _layouts(declared):
    bodies = [(name, f"using Fields = {_DIALECT.members(name, fields)};")
              for name, fields in structs(declared)]
    if isinstance(declared, Union):
        alternatives = ", ".join(case_type(declared, case) for case in declared.cases)
        bodies.append((declared.name, f"using Cases = Alternatives<{alternatives}>;"))
    elif not isinstance(declared, Record):
        bodies.append((declared.name, f"static constexpr int caseCount = {len(declared.cases)};"))
    return [f"template <> struct FfiLayout<{name}> {{ {body} }};" for name, body in bodies]


class _Calls:
    def __init__(self, interface):
        self._interface = interface

    def functions_header(self):
        return source([_own("Errors"), _own("Records")], _NAMESPACE,
                      [[*self._doc(each), f"{self._result(each)} {self._head(each)};"]
                       for each in self._interface.functions], header=True)

    def object_header(self, of):
        name = of.name
        used = {argument.type.name for each in of.operations for argument in each.arguments}
        includes = sorted({"Errors", "Records", *used.intersection(self._interface.objects)})
        protocol = [f"virtual ~{name}Protocol() = default;"]
        for each in of.methods:
            protocol += ["", *self._doc(each),
                         f"virtual {self._result(each)} {self._head(each)} = 0;"]
        members = [line for each in of.constructors for line in self._constructor_declaration(each)]
        members += ["",
                    "/// Owns no core object; the base for a stand-in that overrides what it uses.",
                    f"explicit {name}(NoHandle) {{}}",
                    "/// Adopts one reference to a core object.",
                    f"static {name} unsafeFromHandle(std::uint64_t handle);", "",
                    f"{name}({name}&& other) noexcept;",
                    f"{name}& operator=({name}&& other) noexcept;", f"~{name}() override;", "",
                    "/// Another reference to the core object, for one call to consume.",
                    "virtual std::uint64_t cloneHandle() const;", "",
                    *(f"{self._result(each)} {self._head(each)} override;" for each in of.methods)]
        return source(map(_own, includes), _NAMESPACE, [
            [*comment(_doc(of.doc)), f"class {name}Protocol {{", "public:", *indented(protocol), "};"],
            ["/// The core's implementation. Any thread may call it.",
             f"class {name} : public {name}Protocol {{", "public:", *indented(members), "",
             "private:", "    std::uint64_t handle_ = 0;", "};"]], header=True)

    def definitions(self):
        objects = self._interface.objects
        includes = [*map(_own, [*sorted(objects), "Functions", "Runtime/CallForms"])]
        return source(includes, _NAMESPACE, [*map(self._lifetime, objects.values()),
                                             *map(self._definition, self._interface.operations)])

    @staticmethod
    def _doc(operation):
        throws = f"Throws `CoreError<{operation.error}>`." if operation.error else ""
        return comment(_doc(f"{operation.doc} {throws}".strip()), width=92)

    @staticmethod
    def _result(operation):
        return cpp_type(operation.result) if operation.result else "void"

    def _parameter(self, argument):
        of = argument.type
        if of.is_bare("string", "bytes"):
            passed = "std::string_view" if of.name == "string" else "ByteSpan"
        elif of.is_bare("bool", *INTEGERS, *(each.name for each in _enums(self._interface))):
            passed = cpp_type(of)
        else:
            passed = f"const {cpp_type(of)}&"
        return f"{passed} {_lower_camel(argument.name)}"

    def _head(self, operation):
        name = operation.owner if operation.name == "new" else _lower_camel(operation.name)
        parameters = ", ".join(map(self._parameter, operation.arguments))
        return f"{name}({parameters}){' const' if operation.is_getter else ''}"

    def _constructor_declaration(self, operation):
        prefix = "" if operation.name == "new" else f"static {operation.owner} "
        return [*self._doc(operation), f"{prefix}{self._head(operation)};"]

    def _definition(self, operation):
        checks = [f"requireUtf8({_lower_camel(each.name)}, {operation.error}::{each.refusal});"
                  for each in operation.arguments if each.refusal]
        # One statement each, because the order in which arguments are evaluated is unspecified.
        lowered = [("receiver", "cloneHandle()")] if operation.kind == "method" else []
        lowered += [(f"{name}Lowered", f"FfiConverter<{cpp_type(each.type)}>::lower({name})")
                    for each in operation.arguments for name in [_lower_camel(each.name)]]
        arguments = ", ".join([*(name for name, _ in lowered), "status"])
        is_new = operation.name == "new"
        result = "std::uint64_t" if is_new else self._result(operation)
        form = f"throwingCall<{result}, {operation.error}>" if operation.error else f"plainCall<{result}>"
        scope = f"{operation.owner}::" if operation.owner else ""
        return [f"{'' if is_new else result + ' '}{scope}{self._head(operation)} {{", *indented([
            *checks,
            f"{'handle_ =' if is_new else 'return'} {form}([&](CallStatus* status) {{",
            *(f"    const auto {name} = {value};" for name, value in lowered),
            f"    return {operation.export}({arguments});",
            "});"]), "}"]

    @staticmethod
    def _lifetime(of):
        name = of.name
        return f"""\
{name} {name}::unsafeFromHandle(std::uint64_t handle) {{
    {name} object(NoHandle{{}});
    object.handle_ = handle;
    return object;
}}

{name}::{name}({name}&& other) noexcept : handle_(std::exchange(other.handle_, 0)) {{}}

{name}& {name}::operator=({name}&& other) noexcept {{
    releaseReference({of.free_export}, std::exchange(handle_, std::exchange(other.handle_, 0)));
    return *this;
}}

{name}::~{name}() {{
    releaseReference({of.free_export}, handle_);
}}

std::uint64_t {name}::cloneHandle() const {{
    return cloneReference({of.clone_export}, handle_);
}}""".splitlines()


def _contract(interface):
    checksums = [f"{{{each.checksum_export}, {each.checksum}}}," for each in interface.operations]
    return source([_own("Runtime/Contract"), "", '"velmor_core.h"'], _NAMESPACE, [[
        "Contract expectedContract() {",
        "    static constexpr Checksum checksums[] = {", *indented(indented(checksums)), "    };",
        f"    return {{{interface.contract}, checksums}};", "}"]])


def files(interface):
    types = interface.types.values()
    calls = _Calls(interface)
    texts = {
        "Records.h": _records_header(interface),
        "Records.cpp": source([_own("Records"), "", "<array>"], _NAMESPACE,
                              [*map(_DIALECT.definition, types),
                               *map(_case_name, _enums(interface))]),
        "Functions.h": calls.functions_header(),
        **{f"{name}.h": calls.object_header(each) for name, each in interface.objects.items()},
        "Calls.cpp": calls.definitions(),
        "Hashes.cpp": source([_own("Runtime/Hashing")], _NAMESPACE, [
            [f"template struct ValueHash<{name}>;" for name in _hashed_types(interface)]]),
        "Runtime/RecordLayouts.h": source([_own("Records"), _own("Runtime/Layout")], _NAMESPACE,
                                          map(_layouts, types), header=True),
        "Runtime/ExpectedContract.cpp": _contract(interface),
    }
    return {f"VelmorCoreFFI/{name}": text for name, text in texts.items()}


if __name__ == "__main__":
    write(sys.argv[2], files(idl.load(sys.argv[1])))
