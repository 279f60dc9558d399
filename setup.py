"""Builds the extension brindle._brindle with the project's CMake build (see pyproject.toml).

The package gets the extension, the shared library it links (under its soname; the extension looks for it beside
itself) and Entities.dat, which the library reads from its own folder. Needs CMake, a C++20 compiler, pybind11
and the Python headers (Debian: cmake g++ pybind11-dev python3-dev; tools/setup.sh release installs them).
Environment: CMAKE_BUILD_PARALLEL_LEVEL sets the number of compile jobs (default 2).
"""

import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = Path(__file__).resolve().parent


def version():
    text = (ROOT / "brindle" / "version.h").read_text()
    parts = [re.search(rf"#define BRINDLE_VERSION_{p} (\d+)", text).group(1) for p in ("MAJOR", "MINOR", "PATCH")]
    return ".".join(parts)


class BuildWithCMake(build_ext):
    def build_extension(self, ext):
        target = Path(self.get_ext_fullpath(ext.name)).resolve()
        build = Path(self.build_temp).resolve() / "cmake"
        configure = [
            "cmake", "-S", str(ROOT), "-B", str(build),
            "-DCMAKE_BUILD_TYPE=Release",
            "-DBRINDLE_BUILD_PYTHON=ON",
            "-DBRINDLE_BUILD_TESTS=OFF",
            "-DBRINDLE_BUILD_TOOL=OFF",
            "-DBRINDLE_BUILD_BENCH=OFF",
            "-DBRINDLE_BUILD_EXAMPLES=OFF",
            f"-DPython_EXECUTABLE={sys.executable}",
        ]
        if shutil.which("ninja"):
            configure += ["-G", "Ninja"]
        subprocess.run(configure, check=True)
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", "2")
        subprocess.run(["cmake", "--build", str(build), "--target", "brindle_python", "-j", jobs], check=True)

        target.parent.mkdir(parents=True, exist_ok=True)
        built = next((build / "python" / "brindle").glob("_brindle*.so"))
        shutil.copyfile(built, target)
        library = build / "bin" / "libbrindle.so"
        soname = subprocess.run(["objdump", "-p", str(library)], check=True, capture_output=True, text=True).stdout
        soname = re.search(r"SONAME\s+(\S+)", soname).group(1)
        shutil.copyfile(library.resolve(), target.parent / soname)
        shutil.copyfile(ROOT / "brindle" / "data" / "Entities.dat", target.parent / "Entities.dat")


setup(
    version=version(),
    ext_modules=[Extension("brindle._brindle", sources=[])],
    cmdclass={"build_ext": BuildWithCMake},
)
