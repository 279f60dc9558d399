#!/usr/bin/env python3
"""Writes brindle/html5/NamedReferences.inc, the HTML5 reader's table of named character references.

The source is brindle/data/html5-entities.json: every name a reference may have (with its '&', and with or without
the ';'), each with the one or two code points it stands for. The table made of it holds:
- kNamedReferenceNames: the names without their '&', one after another, in byte order;
- kNamedReferences: one row per name in the same order: where its name starts in kNamedReferenceNames, its length
  (the ';' counted when it has one) and the UTF-16 units it stands for;
- kNamedReferenceFirst: for each first letter A-Z then a-z, the rows [begin, end) whose names start with it.
Sorted rows let the reader find the longest name at the input by narrowing the range of rows one character at a
time (brindle/html5/CharacterReferences.cpp).

Usage: tools/make_html5_entities.py            rewrites brindle/html5/NamedReferences.inc
       tools/make_html5_entities.py --check    fails when brindle/html5/NamedReferences.inc is not what the list
                                               makes
"""
import json
import pathlib
import string
import sys

root = pathlib.Path(__file__).resolve().parent.parent
source = root / "brindle" / "data" / "html5-entities.json"
target = root / "brindle" / "html5" / "NamedReferences.inc"


def units(code_points):
    out = []
    for cp in code_points:
        if cp > 0xFFFF:
            cp -= 0x10000
            out += [0xD800 + (cp >> 10), 0xDC00 + (cp & 0x3FF)]
        else:
            out.append(cp)
    return out


def make():
    table = json.loads(source.read_text(encoding="utf-8"))
    rows = []
    for key, value in table.items():
        if not key.startswith("&") or not key[1:].isascii() or not key[1:2].isalpha():
            sys.exit(f"{source.name}: unexpected name {key!r}")
        u = units(value["codepoints"])
        if "".join(map(chr, value["codepoints"])) != value["characters"] or not 1 <= len(u) <= 3:
            sys.exit(f"{source.name}: {key!r} stands for something the table cannot hold")
        rows.append((key[1:], u))
    rows.sort(key=lambda row: row[0].encode("ascii"))

    lines = [
        "// Made by tools/make_html5_entities.py from brindle/data/html5-entities.json; do not edit by hand.",
        f"// {len(rows)} names; the longest has {max(len(name) for name, _ in rows)} characters after its '&'.",
        "",
        "constexpr char kNamedReferenceNames[] =",
    ]
    offsets = []
    offset = 0
    chunk = ""
    for name, _ in rows:
        offsets.append(offset)
        offset += len(name)
        if len(chunk) + len(name) > 100:
            lines.append(f'    "{chunk}"')
            chunk = ""
        chunk += name
    lines.append(f'    "{chunk}";')
    if offset > 0xFFFF:
        sys.exit("the names no longer fit 16-bit offsets")
    lines += ["", f"constexpr NamedReference kNamedReferences[{len(rows)}] = {{"]
    for (name, u), at in zip(rows, offsets):
        text = ", ".join(f"0x{x:04X}" for x in u)
        lines.append(f"    {{{at}, {len(name)}, {len(u)}, {{{text}}}}},  // {name}")
    lines += ["};", ""]
    first = []
    for letter in string.ascii_uppercase + string.ascii_lowercase:
        begin = next((i for i, (name, _) in enumerate(rows) if name[0] == letter), None)
        if begin is None:
            first.append("{0, 0}")
            continue
        end = begin
        while end < len(rows) and rows[end][0][0] == letter:
            end += 1
        first.append(f"{{{begin}, {end}}}")
    lines.append("constexpr NamedReferenceRange kNamedReferenceFirst[52] = {")
    for i in range(0, 52, 8):
        lines.append("    " + ", ".join(first[i:i + 8]) + ",")
    lines.append("};")
    return ("\n".join(lines) + "\n").encode("ascii"), len(rows)


made, count = make()
if "--check" in sys.argv[1:]:
    if not target.exists() or target.read_bytes() != made:
        sys.exit("brindle/html5/NamedReferences.inc differs from what tools/make_html5_entities.py makes of "
                 "brindle/data/html5-entities.json")
    print(f"brindle/html5/NamedReferences.inc is what brindle/data/html5-entities.json makes ({count} names)")
else:
    target.write_bytes(made)
