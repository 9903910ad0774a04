"""Writes the wire messages as plain structs, and the field tables that the codec works from.

    python3 -m generate.wire <schema folder> <output folder>
"""

import sys
import textwrap
from pathlib import Path

from . import proto
from .proto import Oneof, snake, upper_camel

_SCALARS = {"uint64": "std::uint64_t", "uint32": "std::uint32_t", "int32": "std::int32_t",
            "sint32": "std::int32_t", "bool": "bool", "string": "std::string", "bytes": "Bytes"}


def _comment(doc):
    return [f"/// {line}" for line in textwrap.wrap(doc, 96)]


def _oneofs(message):
    return [each for each in message.fields if isinstance(each, Oneof)]


def _oneof_type(message, oneof):
    return f"{snake(message.name)}::{upper_camel(oneof.name)}"


def _alternative(message, member):
    """A message stands for itself in a variant; a scalar needs a struct to tell it apart."""
    if member.type in _SCALARS:
        return f"{snake(message.name)}::{upper_camel(member.name)}"
    return member.type


def _member_type(schema, message, field):
    if isinstance(field, Oneof):
        return f"std::optional<{_oneof_type(message, field)}>"
    name = _SCALARS.get(field.type, field.type)
    if field.label == "repeated":
        return f"std::vector<{name}>"
    if field.label == "optional" or field.type in schema.messages:
        return f"std::optional<{name}>"
    return name


def _struct(name, members):
    return [f"struct {name} {{", *(f"    {each};" for each in members),
            f"    bool operator==(const {name}&) const = default;", "};"]


def _enum(enum):
    return [*_comment(enum.doc), f"enum class {enum.name} : std::int32_t {{",
            *(f"    {value}," for value in enum.values), "};"]


def _oneof(message, oneof):
    lines = [f"namespace {snake(message.name)} {{"]
    for member in oneof.members:
        if member.type in _SCALARS:
            lines += _struct(upper_camel(member.name), [f"{_SCALARS[member.type]} value{{}}"])
    alternatives = ", ".join(_alternative(message, member) for member in oneof.members)
    lines += textwrap.wrap(f"using {upper_camel(oneof.name)} = std::variant<{alternatives}>;", 100,
                           subsequent_indent="    ")
    return lines + [f"}} // namespace {snake(message.name)}", ""]


def _message(schema, message):
    lines = [line for oneof in _oneofs(message) for line in _oneof(message, oneof)]
    members = [f"{_member_type(schema, message, each)} {each.name}{{}}" for each in message.fields]
    return lines + _comment(message.doc) + _struct(message.name, members)


def _field_entry(message, field):
    head = f'"{field.name}", &{message.name}::{field.name}'
    if not isinstance(field, Oneof):
        return f"Field<{head}, {field.tag}{', Coding::Zigzag' if field.type == 'sint32' else ''}>"
    return f"Oneof<{head}>"


def _table(type_name, lines):
    return ["template <>", f"struct Table<{type_name}> {{", *(f"    {line}" for line in lines), "};"]


def _array(element, name, values):
    return (f"static constexpr std::array<{element}, {len(values)}> {name}"
            f"{{{', '.join(values)}}};")


def _texts(name, texts):
    return _array("std::string_view", name, [f'"{text}"' for text in texts])


def _enum_table(enum):
    return _table(enum.name, [_texts("names", enum.values), _texts("proto_names", enum.proto_names)])


def _message_tables(message):
    lines = []
    for oneof in _oneofs(message):
        lines += _table(_oneof_type(message, oneof), [
            _texts("members", [upper_camel(each.name) for each in oneof.members]),
            _array("std::uint32_t", "tags", [str(each.tag) for each in oneof.members])])
    entries = ",".join(f"\n        {_field_entry(message, each)}" for each in message.fields)
    return lines + _table(message.name, [
        f'static constexpr std::string_view name = "{message.name}";',
        f"using Fields = List<{entries}>;"])


def _for_each_macro(name, types):
    return [" \\\n    ".join([f"#define {name}(X)", *(f"X({each})" for each in types)])]


def _header(includes, blocks):
    blocks = [["// Generated from core/schema. Do not edit."], ["#pragma once"],
              [f"#include {each}" for each in includes], ["namespace velmor::core::wire {"],
              *blocks, ["} // namespace velmor::core::wire"]]
    return "\n\n".join("\n".join(block) for block in blocks) + "\n"


def messages_header(schema):
    includes = ['"base/bytes.h"', "<cstdint>", "<optional>", "<string>", "<variant>", "<vector>"]
    return _header(includes, [*map(_enum, schema.enums.values()),
                              *(_message(schema, each) for each in schema.messages.values())])


def tables_header(schema):
    messages = schema.messages.values()
    oneofs = [_oneof_type(message, oneof) for message in messages for oneof in _oneofs(message)]
    return _header(['"wire/fields.h"', '"wire/messages.h"'], [
        *map(_enum_table, schema.enums.values()), *map(_message_tables, messages),
        _for_each_macro("VELMOR_WIRE_MESSAGES", schema.messages),
        _for_each_macro("VELMOR_WIRE_ONEOFS", oneofs)])


def main(schema_folder, output_folder):
    schema = proto.load(schema_folder)
    output = Path(output_folder)
    output.mkdir(parents=True, exist_ok=True)
    (output / "messages.h").write_text(messages_header(schema))
    (output / "tables.h").write_text(tables_header(schema))


if __name__ == "__main__":
    main(*sys.argv[1:])
