#!/usr/bin/env python3
"""Writes brindle/text/EncodingLabels.inc, the table of character encodings and the labels that name them.

The source is the Encoding Standard's own text (its Bikeshed source, encoding.bs), whose "Names and labels" table
lists every encoding a page may name, by its canonical name, with all of its labels. The table made of it holds:
- EncodingId: one enumerator per encoding, in the order of the standard's table (Enc_ and the name, every
  character that is no letter or digit as '_');
- kEncodingNames: the canonical name of each, indexed by EncodingId;
- kEncodingLabels: every label in lower case with its encoding, sorted by label, for a binary search
  (brindle/text/Encoding.cpp).

Usage: tools/make_encoding_labels.py ENCODING_BS            rewrites brindle/text/EncodingLabels.inc
       tools/make_encoding_labels.py --check ENCODING_BS    fails when brindle/text/EncodingLabels.inc is not
                                                            what the source makes
"""
import pathlib
import re
import sys

root = pathlib.Path(__file__).resolve().parent.parent
target = root / "brindle" / "text" / "EncodingLabels.inc"


def parse(text):
    start = text.index("<h3 id=names-and-labels>")
    table = text[text.index("<table>", start):]
    table = table[:table.index("</table>")]
    encodings = []  # (name, [labels])
    # Each encoding's row opens with a cell holding its name as a link; every label is a quoted code span.
    for token in re.finditer(r'<td(?: rowspan=\d+)?>\s*<a>([^<]+)</a>|"<code>([^<]+)</code>"', table):
        name, label = token.groups()
        if name:
            encodings.append((name, []))
        elif not encodings:
            sys.exit("encoding.bs: a label before the first encoding")
        else:
            encodings[-1][1].append(label)
    if len(encodings) < 30 or any(not labels for _, labels in encodings):
        sys.exit("encoding.bs: the table of names and labels is not where it is expected")
    for name, labels in encodings:
        if name.lower() not in labels:
            sys.exit(f"encoding.bs: {name} is not among its own labels")
    return encodings


def ident(name):
    return "Enc_" + re.sub(r"[^A-Za-z0-9]", "_", name)


def make(source):
    encodings = parse(source.read_text(encoding="utf-8"))
    rows = sorted((label, ident(name)) for name, labels in encodings for label in labels)
    if len({label for label, _ in rows}) != len(rows):
        sys.exit("encoding.bs: a label names two encodings")
    lines = [
        "// Made by tools/make_encoding_labels.py from the Encoding Standard's table of names and labels; do not edit",
        f"// by hand. {len(encodings)} encodings, {len(rows)} labels.",
        "",
        "enum EncodingId : uint8_t {",
    ]
    lines += [f"  {ident(name)}," for name, _ in encodings]
    lines += ["  Enc_Count", "};", "", "constexpr const char* kEncodingNames[] = {"]
    lines += [f'    "{name}",' for name, _ in encodings]
    lines += ["};", "", "struct EncodingLabel {", "  const char* label;", "  EncodingId id;", "};", "",
              "constexpr EncodingLabel kEncodingLabels[] = {"]
    lines += [f'    {{"{label}", {eid}}},' for label, eid in rows]
    lines += ["};", ""]
    return "\n".join(lines)


def main(argv):
    check = "--check" in argv
    args = [a for a in argv if a != "--check"]
    if len(args) != 1:
        sys.exit(__doc__)
    text = make(pathlib.Path(args[0]))
    if check:
        if not target.exists() or target.read_text(encoding="utf-8") != text:
            sys.exit(f"{target.relative_to(root)} is not what {args[0]} makes; run tools/make_encoding_labels.py")
        return
    target.write_text(text, encoding="utf-8")


if __name__ == "__main__":
    main(sys.argv[1:])
