#!/usr/bin/env python3
"""Writes brindle/data/Entities.dat, the entity table every parser reads, from its source list.

The source is brindle/data/entities.tsv: the character entities of HTML 4.01, one per line as name, tab, decimal
code point; lines starting with '#' are comments. Each entity becomes a `name;code` line of Entities.dat with CR LF
line ends, in the order of the list.

Usage: tools/make_entities.py            rewrites brindle/data/Entities.dat
       tools/make_entities.py --check    fails when brindle/data/Entities.dat is not what the list makes
"""
import pathlib
import sys

data = pathlib.Path(__file__).resolve().parent.parent / "brindle" / "data"

rows = []
for line in (data / "entities.tsv").read_text(encoding="ascii").splitlines():
    if line.startswith("#") or not line.strip():
        continue
    name, code = line.split("\t")
    rows.append(f"{name};{int(code)}")
made = ("\r\n".join(rows) + "\r\n").encode("ascii")

target = data / "Entities.dat"
if "--check" in sys.argv[1:]:
    if target.read_bytes() != made:
        sys.exit("brindle/data/Entities.dat differs from what tools/make_entities.py makes of brindle/data/entities.tsv")
    print(f"brindle/data/Entities.dat is what brindle/data/entities.tsv makes ({len(rows)} entities)")
else:
    target.write_bytes(made)
