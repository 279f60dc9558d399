"""Checks the type stub of the package against the built module (mypy's stubtest) and the typed use of the
documented API in test_typed_api.py against the stub (mypy --strict). Run with the package importable
(PYTHONPATH) and on MYPYPATH; exits 77, which CTest counts as skipped, when mypy is not installed (Debian:
python3-mypy)."""

import subprocess
import sys
from pathlib import Path

try:
    import mypy  # noqa: F401
except ImportError:
    print("mypy is not installed: the stub is not checked")
    sys.exit(77)

here = Path(__file__).resolve().parent
checks = [
    ["mypy.stubtest", "brindle", "--allowlist", str(here / "stubtest-allowlist.txt")],
    # Only the errors of the typed program count: those of Dask's own annotations, met through brindle.batch,
    # depend on the installed version.
    ["mypy", "--strict", "--follow-imports=silent", str(here / "test_typed_api.py")],
]
failed = [check[0] for check in checks if subprocess.run([sys.executable, "-m", *check]).returncode != 0]
if failed:
    print("failed:", ", ".join(failed))
sys.exit(1 if failed else 0)
