"""The interface between the core and the application, as the generators see it."""

from dataclasses import dataclass, field

INTEGERS = ("u16", "u32", "u64", "i32")
BUILT_IN = (*INTEGERS, "bool", "string", "bytes")


@dataclass(frozen=True)
class Type:
    name: str  # One of BUILT_IN, or a declared type or object.
    shape: str = ""  # "", "optional" or "list".

    def is_bare(self, *names):
        return not self.shape and self.name in names


@dataclass
class Field:
    """A field of a record or of a case, or an argument."""

    name: str
    type: Type
    doc: str = ""
    default: str = ""
    refusal: str = ""  # Of a text argument: the error to throw instead of repairing bad UTF-8.


@dataclass
class Record:
    name: str
    fields: list[Field]
    doc: str = ""


@dataclass
class Case:
    name: str
    fields: list[Field] = field(default_factory=list)
    doc: str = ""
    record: str = ""  # Set when the case is a record of its own, which holds the fields.


@dataclass
class Enum:
    name: str
    cases: list[Case]
    doc: str = ""
    is_error: bool = False


@dataclass
class Union:
    name: str
    cases: list[Case]
    doc: str = ""


@dataclass
class Operation:
    kind: str  # "func", "constructor" or "method", as in the names of the exports.
    owner: str  # The object's name; empty for a function.
    name: str
    arguments: list[Field]
    result: Type | None
    error: str
    checksum: int
    is_getter: bool = False
    doc: str = ""

    @property
    def export(self):
        return f"velmor_core_fn_{self._token}"

    @property
    def checksum_export(self):
        return f"velmor_core_checksum_{self._token}"

    @property
    def _token(self):
        return "_".join(word for word in (self.kind, self.owner.lower(), self.name) if word)


@dataclass
class Object:
    name: str
    constructors: list[Operation]
    methods: list[Operation]
    doc: str = ""

    @property
    def operations(self):
        return self.constructors + self.methods

    @property
    def clone_export(self):
        return f"velmor_core_fn_clone_{self.name.lower()}"

    @property
    def free_export(self):
        return f"velmor_core_fn_free_{self.name.lower()}"


@dataclass
class Interface:
    contract: int = 0
    types: dict[str, Record | Enum | Union] = field(default_factory=dict)  # Held before holder.
    functions: list[Operation] = field(default_factory=list)
    objects: dict[str, Object] = field(default_factory=dict)

    @property
    def operations(self):
        """Functions, then methods, then constructors: the order of the start-up check."""
        objects = [self.objects[name] for name in sorted(self.objects)]
        groups = [self.functions, *(o.methods for o in objects), *(o.constructors for o in objects)]
        return [each for group in groups for each in sorted(group, key=lambda op: op.name)]
