"""A test's order to treat some requests badly."""

import dataclasses

from .refusal import Refusal


@dataclasses.dataclass
class Misbehaviour:
    mode: str = "none"
    request: str | None = None
    times: int | None = None
    code: str = "ERROR_CODE_REFUSED"
    message: str = "refused by the stand-in"

    def mode_for(self, kind):
        """Counts as one of the `times` when it applies."""
        if self.request not in (None, kind) or self.times == 0:
            return "none"
        if self.times:
            self.times -= 1
        return self.mode

    def refusal(self):
        return Refusal(self.code, self.message)
