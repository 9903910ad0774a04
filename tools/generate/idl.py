"""Reads interface.idl, whose head explains its language, and joins it with the wire schema."""

import re
from dataclasses import dataclass, field
from pathlib import Path

from . import proto
from .model import BUILT_IN, Case, Enum, Field, Interface, Object, Operation, Record, Type, Union

_WIRE_INTEGERS = {"uint64": "u64", "uint32": "u32", "int32": "i32", "sint32": "i32"}
_OPERATION = r"(\w+) (\w+)\((.*)\)(?: -> (\S+))?(?: throws (\w+))? = (\d+)"


@dataclass
class _Line:
    """A declaration with the lines indented under it, or one of those lines."""

    text: str
    place: str
    doc: str
    members: list = field(default_factory=list)

    def match(self, pattern, text=None):
        text = self.text if text is None else text
        if found := re.fullmatch(pattern, text):
            return found.groups("")
        self.fail(f"cannot read '{text}'")

    def fail(self, problem):
        raise proto.SchemaError(f"{self.place}: {problem}")


def _declarations(path):
    declarations, comment, last = [], [], None
    for number, raw in enumerate(path.read_text().splitlines(), 1):
        text, _, remark = (part.strip() for part in raw.partition("#"))
        if not text:
            comment = comment + [remark] if raw.strip() else []
            continue
        is_open = last and last.text.count("(") > last.text.count(")")
        if is_open or text.startswith(("->", "throws ")):
            last.text += " " + text
            continue
        last = _Line(text, f"{path}:{number}", " ".join(comment) or remark)
        (declarations[-1].members if raw.startswith(" ") else declarations).append(last)
        comment = []
    return declarations


def _type(line, text):
    element, name, optional = line.match(r"\[(\w+)\]|(\w+)(\?)?", text)
    return Type(element, "list") if element else Type(name, "optional" if optional else "")


def _field(line, text, doc=""):
    name, type_text, refusal = line.match(r"(\w+): (\S+)(?: else (\w+))?", text)
    return Field(name, _type(line, type_text), doc, refusal=refusal)


def _fields(line, text):
    return [_field(line, each) for each in text.split(", ") if each]


def _cases(declaration):
    cases = []
    for line in declaration.members:
        if "(" in line.text:
            name, fields = line.match(r"(\w+)\((.*)\)")
            cases.append(Case(name, _fields(line, fields), line.doc))
        else:
            cases += [Case(name, doc=line.doc) for name in line.text.split(", ")]
    return cases


def _operation(line, owner=""):
    keyword, name, arguments, result, error, checksum = line.match(_OPERATION)
    kinds = {"function": "func", "constructor": "constructor", "method": "method"}
    kind = kinds.get("method" if keyword == "getter" else keyword)
    if not kind or (kind == "func") == bool(owner):
        line.fail(f"unexpected '{keyword}'")
    result = owner if kind == "constructor" else result
    return Operation(kind, owner, name, _fields(line, arguments),
                     _type(line, result) if result else None, error, int(checksum),
                     keyword == "getter", line.doc)


class _Reader:
    def __init__(self, schema, declarations):
        self._schema = schema
        self._declared = {}  # By the name of the type.
        self._record_names = {}  # By the name of the message, for those with a `mirror`.
        self._union_names = {}  # By "Message.oneof".
        self.interface = Interface()
        for line in declarations:
            self._declare(line)
        for name in self._declared:
            self._resolve(name)
        for operation in self.interface.operations:
            types = [each.type for each in operation.arguments] + [operation.result]
            for each in filter(None, types):
                self._resolve(each.name)

    def _declare(self, line):
        keyword, name = line.match(r"(\w+) (\w+).*")
        if keyword == "contract":
            self.interface.contract = int(name)
        elif keyword == "function":
            self.interface.functions.append(_operation(line))
        elif keyword == "object":
            operations = [_operation(member, name) for member in line.members]
            self.interface.objects[name] = Object(
                name, [each for each in operations if each.kind == "constructor"],
                [each for each in operations if each.kind == "method"], line.doc)
        elif name in self._declared:
            line.fail(f"{name} is declared twice")
        else:
            self._declared[name] = line
            if keyword == "mirror":
                self._record_names[self._mirrored_name(line)] = name
            elif keyword in ("oneof", "bodies"):
                self._union_names[line.match(r"\w+ \w+ of (\S+).*")[0]] = name

    def _resolve(self, name):
        """Adds the type to the interface, after the types that it holds."""
        if name in BUILT_IN or name in self.interface.objects or name in self.interface.types:
            return
        built = self._from_line(name) if name in self._declared else self._from_schema(name)
        for holder in [built] if isinstance(built, Record) else built.cases:
            held = [each.type.name for each in holder.fields]
            if isinstance(holder, Case) and holder.record:
                held.append(holder.record)
            for each in held:
                self._resolve(each)
        self.interface.types[name] = built

    def _from_schema(self, name):
        if enum := self._schema.enums.get(name):
            return Enum(name, [Case(value) for value in enum.values], enum.doc)
        if message := self._schema.messages.get(name):
            return Record(name, self._wire_fields(message), message.doc)
        raise proto.SchemaError(f"the interface uses the unknown type {name}")

    def _from_line(self, name):
        line = self._declared[name]
        match keyword := line.text.split()[0]:
            case "record":
                return Record(name, [_field(m, m.text, m.doc) for m in line.members], line.doc)
            case "enum" | "error":
                return Enum(name, _cases(line), line.doc, keyword == "error")
            case "union":
                return Union(name, _cases(line), line.doc)
            case "mirror":
                return self._mirror(name, line)
            case "oneof":
                return Union(name, self._oneof_cases(line), line.doc)
            case "bodies":
                return Union(name, self._body_cases(line), line.doc)
        line.fail(f"unexpected '{keyword}'")

    @staticmethod
    def _mirrored_name(line):
        name, message = line.match(r"mirror (\w+)(?: of (\w+))?")
        return message or name

    def _message(self, line, name):
        return self._schema.messages.get(name) or line.fail(f"there is no message {name}")

    def _mirror(self, name, line):
        message = self._message(line, self._mirrored_name(line))
        fields = {each.name: each for each in self._wire_fields(message)}
        for member in line.members:
            try:
                if member.text.startswith("first "):
                    leading = member.text.removeprefix("first ").split(", ")
                    fields = {each: fields[each] for each in leading} | fields
                elif " = " in member.text:
                    field_name, default = member.match(r"(\w+) = (\w+)")
                    fields[field_name].default = default
                else:
                    changed = _field(member, member.text)
                    fields[changed.name].type = changed.type
                    fields[changed.name].doc = member.doc or fields[changed.name].doc
            except KeyError as missing:
                member.fail(f"{message.name} has no field {missing}")
        return Record(name, list(fields.values()), message.doc)

    def _members(self, line):
        """The members of the oneof that a line names, by the names of their cases."""
        message, oneof, _ = line.match(r"\w+ \w+ of (\w+)\.(\w+)( flattened)?")
        for each in self._message(line, message).fields:
            if isinstance(each, proto.Oneof) and each.name == oneof:
                return {proto.upper_camel(member.name): member for member in each.members}
        line.fail(f"{message} has no oneof {oneof}")

    def _oneof_cases(self, line):
        cases = {}
        for name, member in self._members(line).items():
            if line.text.endswith(" flattened"):
                message = self._message(line, member.type)
                cases[name] = Case(name, self._wire_fields(message), message.doc)
            else:
                cases[name] = Case(name, [Field(member.name, self._plain(member))], member.doc)
        for case in _cases(line):
            if case.name not in cases:
                line.fail(f"the oneof has no member {case.name}")
            cases[case.name].fields = case.fields
        return list(cases.values())

    def _body_cases(self, line):
        members = self._members(line)
        cases = _cases(line)
        for case in cases:
            member = members.get(case.name) or line.fail(f"the oneof has no member {case.name}")
            message = self._message(line, member.type)
            if message.fields or message.name in self._record_names:
                case.record = self._plain(member).name
            else:
                case.doc = message.doc
        return cases

    def _wire_fields(self, message):
        return [self._wire_field(message, each) for each in message.fields]

    def _wire_field(self, message, each):
        if isinstance(each, proto.Oneof):
            path = f"{message.name}.{each.name}"
            if path not in self._union_names:
                raise proto.SchemaError(f"the interface gives the oneof {path} no name")
            return Field(each.name, Type(self._union_names[path], "optional"))
        may_be_absent = each.label == "optional" or each.type in self._schema.messages
        shape = "list" if each.label == "repeated" else "optional" if may_be_absent else ""
        return Field(each.name, Type(self._plain(each).name, shape), each.doc)

    def _plain(self, wire_field):
        name = wire_field.type
        return Type(_WIRE_INTEGERS.get(name) or self._record_names.get(name, name))


def load(folder):
    """Reads the .proto files and the interface.idl of `folder`. Raises proto.SchemaError."""
    return _Reader(proto.load(folder), _declarations(Path(folder) / "interface.idl")).interface
