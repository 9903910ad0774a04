"""Reads the part of proto3 that the schema uses: top-level messages and enums, and oneofs."""

import re
from dataclasses import dataclass, field
from pathlib import Path

SCALARS = ("uint64", "uint32", "int32", "sint32", "bool", "string", "bytes")


def upper_camel(name):
    """`tool_reference` and `TOOL_REFERENCE` become `ToolReference`."""
    return "".join(word.capitalize() for word in name.split("_"))


def snake(name):
    """`ToolReference` becomes `tool_reference`."""
    return re.sub(r"(?<!^)(?=[A-Z])", "_", name).lower()


@dataclass
class Field:
    name: str
    tag: int
    type: str  # One of SCALARS, or the name of a message or an enum.
    label: str = ""  # "", "optional" or "repeated".
    doc: str = ""


@dataclass
class Oneof:
    name: str
    members: list[Field]

    @property
    def tag(self):
        """A oneof stands at the place of its lowest member."""
        return min(member.tag for member in self.members)


@dataclass
class Message:
    name: str
    fields: list[Field | Oneof]  # In tag order.
    doc: str = ""

    @property
    def tagged_fields(self):
        """The fields with every oneof replaced by its members."""
        return [each for f in self.fields for each in (f.members if isinstance(f, Oneof) else [f])]


@dataclass
class Enum:
    name: str
    proto_names: list[str]  # By number, which counts from 0 without gaps.
    doc: str = ""

    @property
    def values(self):
        """The names without the enum's prefix, in UpperCamelCase."""
        prefix = snake(self.name).upper() + "_"
        return [upper_camel(name.removeprefix(prefix)) for name in self.proto_names]


@dataclass
class Schema:
    messages: dict[str, Message] = field(default_factory=dict)  # Each after those that it holds.
    enums: dict[str, Enum] = field(default_factory=dict)


class SchemaError(Exception):
    pass


class _Parser:
    _TOKEN = re.compile(r'"[^"]*"|[\w.]+|\S')

    def __init__(self, path):
        self._path = path
        self._tokens = []  # (text, line number, the comment directly above or else beside it)
        self._next = 0
        comment = []
        for number, line in enumerate(path.read_text().splitlines(), 1):
            if line.lstrip().startswith("//"):
                comment.append(line.strip().removeprefix("//").strip())
                continue
            code, _, remark = line.partition("//")
            doc = " ".join(comment) or remark.strip()
            self._tokens += [(text, number, doc) for text in self._TOKEN.findall(code)]
            comment = []

    def read_into(self, schema):
        while self._next < len(self._tokens):
            doc = self._tokens[self._next][2]
            keyword = self._take()
            if keyword == "message":
                name = self._take()
                schema.messages[name] = Message(name, self._fields(), doc)
            elif keyword == "enum":
                name = self._take()
                schema.enums[name] = Enum(name, self._enum_values(), doc)
            elif keyword in ("syntax", "package", "import", "option"):
                self._skip_statement()
            else:
                self._fail(f"unexpected '{keyword}'")

    def _fields(self):
        fields = []
        self._expect("{")
        while (word := self._take()) != "}":
            if word == "reserved":
                self._skip_statement()
            elif word == "oneof":
                fields.append(Oneof(self._take(), self._fields()))
            else:
                label = word if word in ("optional", "repeated") else ""
                type_name = self._take() if label else word
                doc = self._tokens[self._next - 1][2]
                fields.append(Field(self._take(), self._number(), type_name, label, doc))
        return sorted(fields, key=lambda each: each.tag)

    def _enum_values(self):
        names = []
        self._expect("{")
        while (name := self._take()) != "}":
            if self._number() != len(names):
                self._fail("enum values must count from 0 without gaps")
            names.append(name)
        return names

    def _number(self):
        self._expect("=")
        text = self._take()
        if not text.isdigit():
            self._fail(f"expected a number, found '{text}'")
        self._expect(";")
        return int(text)

    def _skip_statement(self):
        while self._take() != ";":
            pass

    def _expect(self, wanted):
        if (found := self._take()) != wanted:
            self._fail(f"expected '{wanted}', found '{found}'")

    def _take(self):
        if self._next == len(self._tokens):
            self._fail("unexpected end of file")
        self._next += 1
        return self._tokens[self._next - 1][0]

    def _fail(self, problem):
        raise SchemaError(f"{self._path}:{self._tokens[self._next - 1][1]}: {problem}")


def _in_dependency_order(schema):
    ordered = {}

    def visit(message, holders):
        if message.name in holders:
            raise SchemaError(f"{message.name} holds itself")
        for each in message.tagged_fields:
            if each.type in schema.messages:
                visit(schema.messages[each.type], holders | {message.name})
            elif each.type not in SCALARS and each.type not in schema.enums:
                raise SchemaError(f"{message.name}.{each.name} has the unknown type {each.type}")
        ordered.setdefault(message.name, message)

    for message in schema.messages.values():
        visit(message, set())
    return ordered


def load(folder):
    """Reads every .proto file of `folder` into one Schema. Raises SchemaError."""
    schema = Schema()
    for path in sorted(Path(folder).glob("*.proto")):
        _Parser(path).read_into(schema)
    schema.messages = _in_dependency_order(schema)
    return schema
