"""How a handler turns a request down, on the control socket and on the channel alike."""

from ..schema import pb


class Refusal(Exception):
    def __init__(self, code, message, **fields):
        super().__init__(message)
        self.error = pb.Error(code=code, message=message, **fields)


def find(candidates, what, **wanted):
    """The first candidate whose fields have the wanted values."""
    for candidate in candidates:
        if all(getattr(candidate, name) == value for name, value in wanted.items()):
            return candidate
    raise Refusal(pb.ERROR_CODE_NOT_FOUND, f"no such {what}")
