"""Fails unless the library exports its interface and nothing else.

    exported_symbols.py <nm> <library>
"""

import subprocess
import sys
from collections import Counter

EXPECTED = {
    "velmor_core_fn_func_": 15,
    "velmor_core_fn_constructor_": 13,
    "velmor_core_fn_method_": 109,
    "velmor_core_checksum_": 137,
    "velmor_core_fn_clone_": 11,
    "velmor_core_fn_free_": 11,
    "velmor_core_buffer_": 4,
    "velmor_core_contract_version": 1,
}

nm, library = sys.argv[1:]
symbols = subprocess.check_output([nm, "--dynamic", "--defined-only", "-j", library], text=True)
found = Counter(next(filter(name.startswith, EXPECTED), name) for name in symbols.split())
if found != EXPECTED:
    sys.exit(f"missing: {Counter(EXPECTED) - found}\nunexpected: {found - Counter(EXPECTED)}")
