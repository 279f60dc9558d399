#!/usr/bin/env python3
"""Writes brindle/platform/posix/IconvFixes.inc: where the system's iconv converters that the library uses for the
double-byte encodings decode a character otherwise than the Encoding Standard's index tables say.

The library decodes Big5, EUC-JP, EUC-KR, gb18030 and GBK with iconv (brindle/platform/posix/Charset.cpp names the
converters). For every pointer of the standard's index of each encoding, this script decodes the pointer's bytes
with the same converter (through the C library, as the library does) and lists each sequence whose result differs
from the index: the character the index gives, or none where the index has none. Runs of sequences that the
standard leaves undecodable are listed as ranges. The library consults the list before the converter
(brindle/platform/Charset.cpp); tests/text/EncodingIndexTest.cpp checks every pointer against the index again.

Usage: tools/make_iconv_fixes.py INDEXES_JSON            rewrites the file
       tools/make_iconv_fixes.py --check INDEXES_JSON    fails when the file is not what this system makes
"""
import ctypes
import json
import pathlib
import sys

root = pathlib.Path(__file__).resolve().parent.parent
target = root / "brindle" / "platform" / "posix" / "IconvFixes.inc"

libc = ctypes.CDLL(None, use_errno=True)
libc.iconv_open.restype = ctypes.c_void_p
libc.iconv_open.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
libc.iconv.restype = ctypes.c_size_t
libc.iconv.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_char_p), ctypes.POINTER(ctypes.c_size_t),
                       ctypes.POINTER(ctypes.c_char_p), ctypes.POINTER(ctypes.c_size_t)]
libc.iconv_close.argtypes = [ctypes.c_void_p]


def decode(converter, data):
    """The code points the converter makes of `data`; None when it refuses the first byte cleanly (writing
    nothing, taking nothing), which the library then reads as the standard's error; "faulty" for anything else."""
    cd = libc.iconv_open(b"UTF-32LE", converter)
    if cd in (None, ctypes.c_void_p(-1).value):
        sys.exit(f"no iconv converter {converter.decode()}")
    try:
        size = 64
        source = ctypes.create_string_buffer(data, len(data))
        out = ctypes.create_string_buffer(size)
        inp = ctypes.c_char_p(ctypes.addressof(source))
        outp = ctypes.c_char_p(ctypes.addressof(out))
        inleft = ctypes.c_size_t(len(data))
        outleft = ctypes.c_size_t(size)
        r = libc.iconv(cd, ctypes.byref(inp), ctypes.byref(inleft), ctypes.byref(outp), ctypes.byref(outleft))
        if r == ctypes.c_size_t(-1).value or inleft.value:
            return None if outleft.value == size and inleft.value == len(data) else "faulty"
        libc.iconv(cd, None, None, ctypes.byref(outp), ctypes.byref(outleft))
        raw = out.raw[:size - outleft.value]
        return [int.from_bytes(raw[k:k + 4], "little") for k in range(0, len(raw), 4)]
    finally:
        libc.iconv_close(cd)


def two_byte(pointer, leads_from, per_lead, trail_of):
    return bytes([pointer // per_lead + leads_from, trail_of(pointer % per_lead)])


# Each encoding: its id, the converter, and (bytes, index value or None) for every pointer its decoder reads.
def sequences(indexes):
    # Bytes that lead no sequence: undecodable, but for gb18030's 0x80, the euro sign.
    for enc, converter, leads in (("Enc_Big5", b"BIG5-HKSCS", range(0x81, 0xFF)),
                                  ("Enc_gb18030", b"GB18030", range(0x81, 0xFF)),
                                  ("Enc_EUC_KR", b"CP949", range(0x81, 0xFF)),
                                  ("Enc_EUC_JP", b"EUC-JP-MS", [0x8E, 0x8F, *range(0xA1, 0xFF)])):
        for b in range(0x80, 0x100):
            if b not in leads:
                yield enc, converter, bytes([b]), [0x20AC] if (enc, b) == ("Enc_gb18030", 0x80) else None
    big5 = indexes["big5"]
    special = {1133: [0xCA, 0x304], 1135: [0xCA, 0x30C], 1164: [0xEA, 0x304], 1166: [0xEA, 0x30C]}
    for p in range(len(big5)):
        value = special.get(p, None if big5[p] is None else [big5[p]])
        yield "Enc_Big5", b"BIG5-HKSCS", two_byte(p, 0x81, 157, lambda t: t + (0x40 if t < 0x3F else 0x62)), value
    gb = indexes["gb18030"]
    for p in range(len(gb)):
        value = None if gb[p] is None else [gb[p]]
        yield "Enc_gb18030", b"GB18030", two_byte(p, 0x81, 190, lambda t: t + (0x40 if t < 0x3F else 0x41)), value
    kr = indexes["euc-kr"]
    for p in range(len(kr)):
        value = None if kr[p] is None else [kr[p]]
        yield "Enc_EUC_KR", b"CP949", two_byte(p, 0x81, 190, lambda t: t + 0x41), value
    for name, prefix in (("jis0208", b""), ("jis0212", b"\x8F")):
        index = indexes[name]
        for p in range(94 * 94):
            value = index[p] if p < len(index) else None
            yield "Enc_EUC_JP", b"EUC-JP-MS", prefix + bytes([p // 94 + 0xA1, p % 94 + 0xA1]), \
                None if value is None else [value]


# ASCII after each sequence, which must come out as itself: some converters take it with a sequence they refuse.
SUFFIX = b"AB"


def fixes(indexes):
    rows = []  # (id, first code, last code, [code points] or [])
    for enc, converter, data, value in sequences(indexes):
        got = decode(converter, data + SUFFIX)
        if (value is None and got is None) or (value is not None and got == value + list(SUFFIX)):
            continue
        code = int.from_bytes(data, "big")
        chars = value or []
        last = rows[-1] if rows else None
        if not chars and last and last[0] == enc and not last[3] and len(data) == (last[2].bit_length() + 7) // 8:
            # Extend a run of undecodable sequences over the codes between (which are no sequences at all).
            rows[-1] = (enc, last[1], code, [])
        else:
            rows.append((enc, code, code, chars))
    return rows


def render(rows):
    out = ["// Generated by tools/make_iconv_fixes.py from the Encoding Standard's index tables and this system's",
           "// iconv converters: the sequences (their bytes as one number, first byte highest) that the converters",
           "// decode otherwise than the standard. Each row: the encoding, the first and last sequence, and the",
           "// characters the standard reads (none: undecodable). Sorted by encoding and first sequence.",
           "constexpr SequenceFix kSequenceFixes[] = {"]
    for enc, first, last, chars in sorted(rows, key=lambda r: (r[0], r[1])):
        a = chars[0] if chars else 0
        b = chars[1] if len(chars) > 1 else 0
        out.append(f"    {{{enc}, 0x{first:X}, 0x{last:X}, 0x{a:X}, 0x{b:X}}},")
    out.append("};")
    return "\n".join(out) + "\n"


def main(argv):
    check = argv[1:2] == ["--check"]
    args = argv[2:] if check else argv[1:]
    if len(args) != 1:
        sys.exit(__doc__)
    indexes = json.loads(pathlib.Path(args[0]).read_text(encoding="utf-8"))
    text = render(fixes(indexes))
    if check:
        if target.read_text(encoding="utf-8") != text:
            sys.exit(f"{target.relative_to(root)} is not what tools/make_iconv_fixes.py makes on this system")
        return
    target.write_text(text, encoding="utf-8")


if __name__ == "__main__":
    main(sys.argv)
