"""Declares the records, enums and unions in C++, for the core and for the bindings alike."""

import textwrap
from dataclasses import dataclass
from pathlib import Path
from typing import Callable

from .model import Enum, Record, Union

BANNER = "// Generated from core/schema. Do not edit."

_BUILT_IN = {"u16": "std::uint16_t", "u32": "std::uint32_t", "u64": "std::uint64_t",
             "i32": "std::int32_t", "string": "std::string", "bytes": "Bytes"}


def comment(doc, width=96):
    """The lines of a documentation comment."""
    return [f"/// {line}" for line in textwrap.wrap(doc, width)]


def indented(lines):
    return ["    " + line if line else "" for line in lines]


def cpp_type(of):
    name = _BUILT_IN.get(of.name, of.name)
    return {"optional": f"std::optional<{name}>", "list": f"std::vector<{name}>"}.get(of.shape, name)


def case_type(union, case):
    return case.record or f"{union.name}Cases::{case.name}"


def structs(declared):
    """The qualified name and the fields of every struct that a type brings with it."""
    if isinstance(declared, Record):
        return [(declared.name, declared.fields)]
    if isinstance(declared, Union):
        return [(case_type(declared, c), c.fields) for c in declared.cases if not c.record]
    return []


@dataclass
class Dialect:
    """How one side of the interface spells its declarations."""

    namespace: str
    member: Callable[[str], str]
    enumerator: Callable[[Enum, str], str]
    doc: Callable[[str], str] = str

    def declaration(self, declared):
        lines = comment(self.doc(declared.doc))
        if isinstance(declared, Record):
            return lines + self._struct(declared.name, declared.fields)
        if isinstance(declared, Enum):
            return lines + self._enum(declared)
        return self._cases(declared) + [""] + lines + self._union(declared)

    def definition(self, declared):
        """What the declaration leaves out of line, so that including it stays cheap."""
        lines = [f"bool {name}::operator==(const {name}&) const = default;"
                 for name, _ in structs(declared)]
        if isinstance(declared, Union):
            name = declared.name
            lines += [f"{name}::{name}() = default;",
                      f"{name}::{name}(const {name}&) = default;",
                      f"{name}::{name}({name}&&) noexcept = default;",
                      f"{name}& {name}::operator=(const {name}&) = default;",
                      f"{name}& {name}::operator=({name}&&) noexcept = default;",
                      f"{name}::~{name}() = default;",
                      f"bool {name}::operator==(const {name}& other) const {{",
                      "    return static_cast<const variant&>(*this) == "
                      "static_cast<const variant&>(other);",
                      "}"]
            lines += [f"{name}::{name}({case.name} value) "
                      f": variant(std::in_place_index<{index}>, std::move(value)) {{}}"
                      for index, case in enumerate(declared.cases)]
        return lines

    def members(self, name, fields):
        """A struct's fields as a list of pointers to members."""
        return f"Members<{', '.join(f'&{name}::{self.member(each.name)}' for each in fields)}>"

    def _remark(self, doc):
        return f" ///< {self.doc(doc)}" if doc else ""

    def _struct(self, name, fields):
        lines = [f"{cpp_type(each.type)} {self.member(each.name)}{{{each.default}}};"
                 f"{self._remark(each.doc)}" for each in fields]
        lines.append(f"bool operator==(const {name}&) const;")
        return [f"struct {name} {{", *indented(lines), "};"]

    def _enum(self, enum):
        lines = [f"{self.enumerator(enum, case.name)},{self._remark(case.doc)}"
                 for case in enum.cases]
        return [f"enum class {enum.name} : std::uint8_t {{", *indented(lines), "};"]

    def _cases(self, union):
        lines = []
        for case in union.cases:
            if case.record:
                lines.append(f"using {case.name} = {self.namespace}::{case.record};")
            else:
                lines += comment(self.doc(case.doc)) + self._struct(case.name, case.fields)
        return [f"struct {union.name}Cases {{", *indented(lines), "};"]

    @staticmethod
    def _union(union):
        name = union.name
        alternatives = ", ".join(case_type(union, case) for case in union.cases)
        lines = [f"{name}();", *(f"{name}({case.name} value);" for case in union.cases),
                 f"{name}(const {name}&);", f"{name}({name}&&) noexcept;",
                 f"{name}& operator=(const {name}&);", f"{name}& operator=({name}&&) noexcept;",
                 f"~{name}();", f"bool operator==(const {name}&) const;"]
        return [f"struct {name} : {name}Cases, std::variant<",
                *indented(textwrap.wrap(alternatives + "> {", 96)), *indented(lines), "};"]


def source(includes, namespace, blocks, *, header=False, epilogue=()):
    """A whole file: `blocks` of lines, set apart by empty lines, inside `namespace`."""
    lines = [BANNER, ""]
    lines += ["#pragma once", ""] if header else []
    lines += [f"#include {each}" if each else "" for each in includes]
    lines += ["", f"namespace {namespace} {{", ""]
    for block in filter(None, blocks):
        lines += [*block, ""]
    lines += [f"}} // namespace {namespace}", *epilogue]
    return "\n".join(lines) + "\n"


def write(folder, files):
    """Stores `files`, given as texts by their paths, below `folder`."""
    for name, text in files.items():
        path = Path(folder, name)
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)
