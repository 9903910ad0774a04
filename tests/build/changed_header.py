"""A header that a checkout changes while a file that includes it compiles must not leave, in the
compiler cache, an object built from one version filed under the other.

    changed_header.py <folder> <compiler> <launcher>...

The compiler is called through a stand-in that, when asked to compile rather than to preprocess,
first rewrites the header, as a checkout would in the middle of a build. The header is then put
back, and a second compile of the same source must give the object of the header as it now is.
"""

import os
import shutil
import subprocess
import sys
from pathlib import Path

folder, compiler, launcher = Path(sys.argv[1]), sys.argv[2], sys.argv[3:]

shutil.rmtree(folder, ignore_errors=True)
folder.mkdir(parents=True)
header, source, obj = folder / "version.h", folder / "source.cpp", folder / "source.o"
changes = folder / "changes-the-header"


def write_header(version):
    header.write_text(f'#define VERSION "version-{version}"\n')
    # Older than any compile to come, so that only the change made during a compile is recent.
    os.utime(header, (0, 0))


write_header("old")
source.write_text(
    '#include "version.h"\nextern const char version[];\nconst char version[] = VERSION;\n')

# Named as the compiler it stands in for, which is how the cache tells what it is driving.
stand_in = folder / "bin" / Path(compiler).name
stand_in.parent.mkdir()
stand_in.write_text(f"""#!/bin/sh
case " $* " in
*" -E "*) ;;
*) if [ -e '{changes}' ]; then printf '#define VERSION "version-new"\\n' >'{header}'; fi ;;
esac
exec '{compiler}' "$@"
""")
stand_in.chmod(0o755)

environment = dict(os.environ, CCACHE_DIR=str(folder / "cache"))
environment.pop("CCACHE_DISABLE", None)


def compile_version():
    obj.unlink(missing_ok=True)
    subprocess.run([*launcher, str(stand_in), "-MD", "-MF", str(folder / "source.d"), "-c",
                    str(source), "-o", str(obj)], cwd=folder, env=environment, check=True)
    data = obj.read_bytes()
    return next(name for name in ("old", "new") if f"version-{name}".encode() in data)


changes.touch()
first = compile_version()
changes.unlink()
write_header("old")
second = compile_version()

print(f"compiled during the change: {first}; compiled after it: {second}")
if second != "old":
    sys.exit("the cache gave the object of the changed header for the header as it is now")
