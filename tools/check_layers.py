#!/usr/bin/env python3
"""Checks the library's includes against its layers (brindle/layers.txt).

Every #include of a library header (<brindle/...> or "brindle/...") in a file under brindle/ must stay in the
includer's own layer or go to a layer that the table lets it include; every folder must be named in the table,
and the table itself must have no cycle. Prints each include that breaks the table and exits 1 when there is one.

Usage: tools/check_layers.py [SOURCE_DIR]
"""
import pathlib
import re
import sys

root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent)
library = root / "brindle"
ROOT = "."  # brindle.h and version.h: may include any layer; no layer includes them

allowed = {}
for number, line in enumerate((library / "layers.txt").read_text().splitlines(), 1):
    line = line.split("#", 1)[0].strip()
    if not line:
        continue
    folder, _, below = line.partition(":")
    if not _:
        sys.exit(f"brindle/layers.txt:{number}: expected 'folder: folders it may include'")
    allowed[folder.strip()] = set(below.split())

problems = []
for folder, below in allowed.items():
    for other in below:
        if other not in allowed:
            problems.append(f"brindle/layers.txt: {folder} may include {other}, which is no layer")

# The table must be acyclic: a layer may not reach itself through the layers it may include.
def reaches(start, goal, seen):
    for other in allowed.get(start, ()):
        if other == goal:
            return True
        if other not in seen:
            seen.add(other)
            if reaches(other, goal, seen):
                return True
    return False

for folder in allowed:
    if reaches(folder, folder, set()):
        problems.append(f"brindle/layers.txt: {folder} can reach itself through the layers it may include")


def layer_of(relative):
    parts = pathlib.PurePosixPath(relative).parts
    return parts[0] if len(parts) > 1 else ROOT


include = re.compile(r'^\s*#\s*include\s*[<"]brindle/([^>"]+)[>"]')
checked = 0
for path in sorted(library.rglob("*")):
    if path.suffix not in (".h", ".cpp", ".idl", ".inc") or not path.is_file():
        continue
    relative = path.relative_to(library).as_posix()
    layer = layer_of(relative)
    if layer != ROOT and layer not in allowed:
        problems.append(f"brindle/{relative}: the folder {layer}/ is not in brindle/layers.txt")
        continue
    checked += 1
    for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
        m = include.match(line)
        if not m:
            continue
        target = layer_of(m.group(1))
        if layer == ROOT or target == layer or target in allowed[layer]:
            continue
        why = "the root, which no layer includes" if target == ROOT else f"layer {target}"
        problems.append(f"brindle/{relative}:{number}: layer {layer} may not include brindle/{m.group(1)} ({why})")

for p in problems:
    print(p)
if problems:
    print(f"{len(problems)} includes break brindle/layers.txt", file=sys.stderr)
    sys.exit(1)
print(f"{checked} files include only what brindle/layers.txt allows")
