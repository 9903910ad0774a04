"""The protocol's messages in one namespace, and their form in steering commands.

In that form a message is an object keyed by field name, bytes are hexadecimal text and an enum
value is its name in the schema.
"""

import importlib
import types

import frame_pb2
import local_control_pb2
from google.protobuf.descriptor import FieldDescriptor

pb = types.SimpleNamespace()


def _gather(file):
    module = importlib.import_module(file.name.removesuffix(".proto") + "_pb2")
    for name in file.message_types_by_name:
        setattr(pb, name, getattr(module, name))
    for enum in file.enum_types_by_name.values():
        for value in enum.values:
            setattr(pb, value.name, value.number)
    for dependency in file.dependencies:
        _gather(dependency)


_gather(frame_pb2.DESCRIPTOR)
_gather(local_control_pb2.DESCRIPTOR)


def wrap(envelope_type, body, **fields):
    """An envelope whose `body` is the member of the given message's type."""
    members = envelope_type.DESCRIPTOR.oneofs_by_name["body"].fields
    name = next(member.name for member in members if member.message_type is body.DESCRIPTOR)
    return envelope_type(**fields, **{name: body})


def unwrap(envelope):
    """The name and the message of an envelope's body, or two Nones."""
    kind = envelope.WhichOneof("body")
    return kind, kind and getattr(envelope, kind)


def to_json(message):
    """Lists every field but those that can be absent and are."""
    result = {}
    for field in message.DESCRIPTOR.fields:
        value = getattr(message, field.name)
        if field.label == FieldDescriptor.LABEL_REPEATED:
            result[field.name] = [_value_to_json(field, element) for element in value]
        elif not (field.message_type or field.containing_oneof) or message.HasField(field.name):
            result[field.name] = _value_to_json(field, value)
    return result


def from_json(message_type, fields):
    return message_type(**_arguments(message_type.DESCRIPTOR, fields))


def _value_to_json(field, value):
    if field.message_type:
        return to_json(value)
    if field.enum_type and value in field.enum_type.values_by_number:
        return field.enum_type.values_by_number[value].name
    return value.hex() if field.type == FieldDescriptor.TYPE_BYTES else value


def _arguments(descriptor, fields):
    return {name: _value_from_json(descriptor.fields_by_name[name], value)
            for name, value in fields.items() if value is not None}


def _value_from_json(field, value):
    if isinstance(value, list):
        return [_value_from_json(field, element) for element in value]
    if field.message_type:
        return _arguments(field.message_type, value or {})
    return bytes.fromhex(value) if field.type == FieldDescriptor.TYPE_BYTES else value
