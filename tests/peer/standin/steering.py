"""The socket through which tests steer the stand-in. Each request is one line of JSON,
{"command": NAME, "arguments": {...}}, and each answer one line, {"result": ...} or
{"error": TEXT}."""

import asyncio
import inspect
import json
import socket
import time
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


def steer(path, name, arguments, patience=30):
    """Runs one command on the stand-in that serves at `path`, first waiting up to `patience`
    seconds for it to serve, and gives its result. A refusal raises `RuntimeError` with its text."""
    deadline = time.monotonic() + patience
    while True:
        try:
            connection = socket.socket(socket.AF_UNIX)
            connection.connect(str(path))
            break
        except (FileNotFoundError, ConnectionRefusedError):
            connection.close()
            if time.monotonic() > deadline:
                raise RuntimeError(f"no stand-in serves at {path}") from None
            time.sleep(0.05)
        except OSError as error:
            connection.close()
            raise RuntimeError(f"{path}: {error.strerror or error}") from None
    with connection, connection.makefile("rwb") as stream:
        stream.write(json.dumps({"command": name, "arguments": arguments}).encode() + b"\n")
        stream.flush()
        answer = json.loads(stream.readline() or b'{"error": "the stand-in hung up"}')
    if "error" in answer:
        raise RuntimeError(answer["error"])
    return answer["result"]
