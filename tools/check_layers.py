#!/usr/bin/env python3
"""Checks the library's includes against its layers (brindle/layers.txt).

Every #include of a library header (<brindle/...> or "brindle/...") in a file under brindle/ must stay in the
includer's own layer or go to a layer that the table lets it include; every folder must be named in the table,
and the table itself must have no cycle. The layers below dom/ (those dom/ may reach) must not name a class of
the object model (clsXxx) or the macros and identifiers of calls by name (BRINDLE_PUBLIC_CLASSES,
BRINDLE_MEMBERS_..., DISPID_...) in their code either, which an include check cannot see. Prints each include
and each name that breaks the rules and exits 1 when there is one.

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


# The layers below dom/: every layer dom/ can reach through the layers it may include.
below_dom = set()
pending = ["dom"] if "dom" in allowed else []
while pending:
    for other in allowed.get(pending.pop(), ()):
        if other not in below_dom:
            below_dom.add(other)
            pending.append(other)

# What the object model's own layers name and the layers below must not: its classes, and the class list, the rows
# of the member tables and the member identifiers of calls by name.
upper_name = re.compile(r"\b(cls[A-Z]\w*|BRINDLE_PUBLIC_CLASSES|BRINDLE_MEMBERS_\w+|DISPID_\w+)")


def code_lines(text):
    """The lines of C++ source `text` with comments and string and character literals blanked out."""
    out, i, n = [], 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            i = text.find("\n", i)
            i = n if i < 0 else i
            continue
        if text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            out.append("\n" * text.count("\n", i, end))
            i = end
            continue
        raw = re.match(r'(?:u8|u|U|L)?R"([^(\s]*)\(', text[i:i + 24]) if c in "uULR" else None
        if raw and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            end = text.find(")" + raw.group(1) + '"', i)
            end = n if end < 0 else end + len(raw.group(1)) + 2
            out.append("\n" * text.count("\n", i, end))
            i = end
            continue
        if c in "\"'":
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            i = j + 1
            out.append(" ")
            continue
        out.append(c)
        i += 1
    return "".join(out).split("\n")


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
    text = path.read_text(errors="replace")
    if layer in below_dom:
        for number, line in enumerate(code_lines(text), 1):
            for name in upper_name.findall(line):
                problems.append(f"brindle/{relative}:{number}: layer {layer}, below dom, names {name}")
    for number, line in enumerate(text.splitlines(), 1):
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
    print(f"{len(problems)} includes or names break brindle/layers.txt", file=sys.stderr)
    sys.exit(1)
print(f"{checked} files include only what brindle/layers.txt allows, and none below dom/ names a class of the object model")
