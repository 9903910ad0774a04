"""The socket through which tests steer the stand-in: a line of JSON in, a line of JSON out."""

import asyncio
import inspect
import json
import traceback

LONGEST_LINE = 64 << 20


def command(method):
    """Offers a method to tests, under its own name and with its own parameters."""
    method.is_command = True
    return method


class Steering:
    def __init__(self, components):
        self._commands = {}
        for component in components:
            for name, member in vars(type(component)).items():
                if getattr(member, "is_command", False):
                    assert name not in self._commands, name
                    self._commands[name] = getattr(component, name)

    async def listen(self, path):
        await asyncio.start_unix_server(self._serve, path, limit=LONGEST_LINE)

    async def _serve(self, reader, writer):
        try:
            while line := await reader.readline():
                writer.write(json.dumps(await self._run(line)).encode() + b"\n")
                await writer.drain()
        except (ConnectionError, asyncio.CancelledError):
            pass
        writer.close()

    async def _run(self, line):
        try:
            request = json.loads(line)
            result = self._commands[request["command"]](**request.get("arguments") or {})
            return {"result": await result if inspect.isawaitable(result) else result}
        except Exception:
            return {"error": traceback.format_exc()}
