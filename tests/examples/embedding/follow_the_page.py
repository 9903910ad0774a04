"""Follows the way from an installed library to a first chat answer as the embedding page gives
it, and the further runs that it shows: the page's commands, pasted into a shell one block after
another, and its answers typed in. Every line that the page shows must be printed, and the shell
must end well: each run of the page ends by itself, and one that fails stops the shell.

    follow_the_page.py <page> <source> <build> <folder> <compiler> [<launcher>]

The commands run in <folder>, made anew each time, where build/default is the build folder and
examples/ and tools/ the tree's. Those that configure and build this tree are left to the build, which has
run them already; the rest run as written, with HOME inside <folder> and TMPDIR a short temporary
folder, since the stand-in's sockets lie below the home that the page makes there.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

page, source, build, compiler = Path(sys.argv[1]), Path(sys.argv[2]), sys.argv[3], sys.argv[5]
folder = Path(sys.argv[4])
launcher = sys.argv[6:]
SECTION = "## A first answer from the stand-in"
ANSWER = "y\n"
# The further runs follow in the same shell, after the answer that the first one reads. A command of
# the page that fails ends the shell, as a reader would stop there, instead of handing
# the next command an empty invite or URL.
STRICT = "set -e\n"


def section_blocks():
    """The fenced blocks of the section, as (language, text)."""
    text = page.read_text()
    start = text.index(SECTION)
    end = text.find("\n## ", start + len(SECTION))
    return re.findall(r"^```(\w*)\n(.*?)^```$", text[start : end if end >= 0 else None], re.M | re.S)


blocks = section_blocks()
commands = [text for language, text in blocks if language == "sh"]
shown = [text for language, text in blocks if language == ""]
assert len(commands) == 4 and len(shown) == 2, "the section's blocks have changed"
installing, entering, inside, again = commands
own_build = ("cmake --preset ", "cmake --build --preset ")
assert any(line.startswith(own_build) for line in installing.splitlines())

shutil.rmtree(folder, ignore_errors=True)
(folder / "build").mkdir(parents=True)
(folder / "home").mkdir()
(folder / "build/default").symlink_to(build)
(folder / "examples").symlink_to(source / "examples")
(folder / "tools").symlink_to(source / "tools")
environment = {key: value for key, value in os.environ.items() if key != "LD_LIBRARY_PATH"}
temporary = tempfile.TemporaryDirectory(prefix="velmor-page-")
environment |= {"HOME": str(folder / "home"), "TMPDIR": temporary.name, "CXX": compiler}
if launcher:
    environment["CMAKE_CXX_COMPILER_LAUNCHER"] = launcher[0]

for line in installing.splitlines():
    if not line.startswith(own_build):
        print("+", line, flush=True)
        subprocess.run(["bash", "-ec", line], cwd=folder, env=environment, check=True,
                       stdout=subprocess.DEVNULL if "--install" in line else None)

print("+", entering.strip(), flush=True)
# Answers go to standard output, and the lines of a run that fails to standard error: both into one
# pipe, as a terminal shows them, so that their order is the order they were printed in.
run = subprocess.run(["bash", "-c", entering], cwd=folder, env=environment,
                     input=STRICT + inside + ANSWER + again, stdout=subprocess.PIPE,
                     stderr=subprocess.STDOUT, text=True, timeout=240)
print(run.stdout, flush=True)
if "[  SKIPPED ]" in run.stdout:
    sys.exit(0)
assert run.returncode == 0, f"the shell in the sandbox ended with {run.returncode}"
# Each line that the page shows, in the page's order; "..." stands for any lines.
printed = iter(run.stdout.splitlines())
for block in shown:
    for line in block.splitlines():
        assert line.strip() == "..." or line in printed, f"not printed in the page's order: {line!r}"
