"""The client library as an application outside the tree builds on it: installed into a prefix of
its own, found by a project that chooses no C++ standard and keeps Qt's keywords on, which compiles
every installed header and runs a small program.

    outside_project.py <cmake> <build> <project> <folder> <compiler> [<launcher>]

The prefix and the project's build folder are made anew below <folder> each time, so that nothing
of an earlier installation is found.
"""

import os
import shutil
import subprocess
import sys
from pathlib import Path

cmake, build, project, compiler = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[5]
folder = Path(sys.argv[4])
launcher = sys.argv[6:]
prefix, outside = folder / "prefix", folder / "outside"


def run(*command):
    print("+", " ".join(map(str, command)), flush=True)
    # The installation names every file; the rest says little and only on failure.
    quiet = "--install" in command
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL if quiet else None)


shutil.rmtree(prefix, ignore_errors=True)
shutil.rmtree(outside, ignore_errors=True)
run(cmake, "--install", build, "--component", "VelmorKit", "--prefix", prefix)
configure = [cmake, "-S", project, "-B", outside, "-G", "Ninja", f"-DCMAKE_PREFIX_PATH={prefix}",
             f"-DCMAKE_CXX_COMPILER={compiler}"]
if launcher:
    configure.append(f"-DCMAKE_CXX_COMPILER_LAUNCHER={launcher[0]}")
run(*configure)
run(cmake, "--build", outside)
# The program is run as the installation leaves it, without a library path of the build's.
environment = {key: value for key, value in os.environ.items() if key != "LD_LIBRARY_PATH"}
print("+", outside / "velmor_outside", flush=True)
subprocess.run([outside / "velmor_outside"], check=True, env=environment)
