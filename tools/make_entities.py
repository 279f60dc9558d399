#!/usr/bin/env python3
"""Writes brindle/data/Entities.dat from a list of entities (name, tab, decimal code point per line).

Usage: tools/make_entities.py LIST.tsv > brindle/data/Entities.dat
Each entity becomes a `name;code` line with CR LF line ends, in the order of the list.
"""
import sys

rows = []
with open(sys.argv[1], encoding="ascii") as f:
    for line in f:
        if line.startswith("#") or not line.strip():
            continue
        name, code = line.rstrip("\n").split("\t")
        rows.append(f"{name};{int(code)}")
sys.stdout.buffer.write(("\r\n".join(rows) + "\r\n").encode("ascii"))
