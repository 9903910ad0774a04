"""Checks that each C++ snippet of a page is code of the source file that it is taken from, line
for line, so that the page shows what compiles.

    snippets_are_the_code.py <page> <source>
"""

import re
import sys
from pathlib import Path

page, source = Path(sys.argv[1]), Path(sys.argv[2])
snippets = re.findall(r"^```cpp\n(.*?)^```$", page.read_text(), re.M | re.S)
code = [line.strip() for line in source.read_text().splitlines()]
if not snippets:
    sys.exit(f"{page.name} shows no C++")
for snippet in snippets:
    lines = [line.strip() for line in snippet.splitlines()]
    if not any(code[at : at + len(lines)] == lines for at in range(len(code))):
        sys.exit(f"{page.name} shows code that {source.name} doesn't hold:\n{snippet}")
