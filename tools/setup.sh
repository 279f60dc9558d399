#!/usr/bin/env bash
# Installs, on Debian or Ubuntu, the packages a preset's build needs, when they are missing:
#   release  CMake, Ninja, g++, CLI11 (the brindle command's command line), nlohmann-json (its JSON output),
#            help2man (its manual page, made from its help), pybind11 and the Python headers (the Python module);
#            release-all (the examples and benchmarks too) needs the same
#   dev      the same, GoogleTest, pkg-config (the test that builds programs against an installed tree),
#            pytest and Dask with its distributed scheduler (the Python module's tests), and BeautifulSoup and
#            soupsieve for Debian's python3 (the selector engine's differential test)
# Run as root, or as a user who may use sudo. Installs nothing when everything is there.
set -euo pipefail

preset=${1:-release}
case $preset in
  release | release-all | dev) ;;
  *) echo "usage: $0 [release|release-all|dev]" >&2; exit 2 ;;
esac

need=()
command -v cmake >/dev/null || need+=(cmake)
command -v ninja >/dev/null || need+=(ninja-build)
command -v g++ >/dev/null || need+=(g++)
[ -f /usr/include/CLI/CLI.hpp ] || need+=(libcli11-dev)
[ -f /usr/include/nlohmann/json.hpp ] || need+=(nlohmann-json3-dev)
command -v help2man >/dev/null || need+=(help2man)
[ -f /usr/include/pybind11/pybind11.h ] || need+=(pybind11-dev)
/usr/bin/python3 -c 'import pybind11' 2>/dev/null || need+=(python3-pybind11)
[ -x /usr/bin/python3 ] && [ -f "$(/usr/bin/python3 -c 'import sysconfig; print(sysconfig.get_paths()["include"])')/Python.h" ] ||
  need+=(python3-dev)
if [ "$preset" = dev ]; then
  [ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
  command -v pkg-config >/dev/null || need+=(pkg-config)
  /usr/bin/python3 -c 'import bs4' 2>/dev/null || need+=(python3-bs4)
  /usr/bin/python3 -c 'import soupsieve' 2>/dev/null || need+=(python3-soupsieve)
  /usr/bin/python3 -c 'import pytest' 2>/dev/null || need+=(python3-pytest)
  /usr/bin/python3 -c 'import dask.bag' 2>/dev/null || need+=(python3-dask)
  /usr/bin/python3 -c 'import distributed' 2>/dev/null || need+=(python3-distributed)
fi
[ ${#need[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  sudo=()
elif command -v sudo >/dev/null; then
  sudo=(sudo)
else
  echo "missing packages: ${need[*]}; install them as root (apt-get install ${need[*]})" >&2
  exit 1
fi
echo "installing: ${need[*]}"
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
