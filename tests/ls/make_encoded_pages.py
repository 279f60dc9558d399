#!/usr/bin/env python3
"""Writes tests/ls/EncodedPages.inc: a page in each encoding the writer is tested in, encoded by Python's codecs
(not by the converters the library uses), with its text in UTF-8 and the text alone in the encoding.

Usage: tests/ls/make_encoded_pages.py   (from the repository's root; run it after changing the table below)
"""
import pathlib

# label in the page's <meta>, the name the library reads it as, Python's codec, text the encoding holds
PAGES = [
    ("utf-8", "UTF-8", "utf-8", "Grüße, 日本, Ελλάδα, 😀"),
    ("utf-16le", "UTF-16LE", "utf-16-le", "Grüße, 日本, Ελλάδα, 😀"),
    ("utf-16be", "UTF-16BE", "utf-16-be", "Grüße, 日本, Ελλάδα, 😀"),
    ("windows-1250", "windows-1250", "cp1250", "Zażółć gęślą jaźń, Příliš žluťoučký kůň"),
    ("windows-1251", "windows-1251", "cp1251", "Съешь же ещё этих мягких французских булок"),
    ("windows-1252", "windows-1252", "cp1252", "Ça coûte 5 € — déjà vu, œuvre"),
    ("windows-1253", "windows-1253", "cp1253", "Ξεσκεπάζω την ψυχοφθόρα βδελυγμία"),
    ("windows-1254", "windows-1254", "cp1254", "Pijamalı hasta yağız şoföre çabucak güvendi"),
    ("windows-1255", "windows-1255", "cp1255", "שלום עולם, ₪"),
    ("windows-1256", "windows-1256", "cp1256", "مرحبا بالعالم، پ"),
    ("windows-1257", "windows-1257", "cp1257", "Glāžšķūņu rūķīši, Įlinkdama"),
    ("windows-1258", "windows-1258", "cp1258", "Tiê\u0301ng Viê\u0323t, Đà Nă\u0303ng, ngươ\u0300i"),
    ("iso-8859-2", "ISO-8859-2", "iso8859_2", "Zażółć gęślą jaźń, Příliš žluťoučký kůň"),
    ("iso-8859-3", "ISO-8859-3", "iso8859_3", "Ħaġar Qim, żmien, ĉu ŝi"),
    ("iso-8859-4", "ISO-8859-4", "iso8859_4", "Glāžšķūņu rūķīši, ŗ ĸ"),
    ("iso-8859-5", "ISO-8859-5", "iso8859_5", "Съешь же ещё этих мягких французских булок"),
    ("iso-8859-6", "ISO-8859-6", "iso8859_6", "مرحبا بالعالم"),
    ("iso-8859-7", "ISO-8859-7", "iso8859_7", "Ξεσκεπάζω την ψυχοφθόρα βδελυγμία"),
    ("iso-8859-8", "ISO-8859-8", "iso8859_8", "שלום עולם"),
    ("iso-8859-9", "windows-1254", "iso8859_9", "Pijamalı hasta yağız şoföre çabucak güvendi"),
    ("iso-8859-10", "ISO-8859-10", "iso8859_10", "Þórður, ŋ ĸ ā"),
    ("iso-8859-11", "windows-874", "iso8859_11", "สวัสดีชาวโลก"),
    ("iso-8859-13", "ISO-8859-13", "iso8859_13", "Įlinkdama fechtuotojo špaga, ’"),
    ("iso-8859-14", "ISO-8859-14", "iso8859_14", "Mae ŵyn yn ŷd, Ẁ ḃ"),
    ("iso-8859-15", "ISO-8859-15", "iso8859_15", "Œuvre à 5 €, Šž Ÿ"),
    ("iso-8859-16", "ISO-8859-16", "iso8859_16", "Știință și țară, „ghilimele”"),
    ("koi8-r", "KOI8-R", "koi8_r", "Съешь же ещё этих мягких французских булок"),
    ("koi8-u", "KOI8-U", "koi8_u", "Їжак ґанок, єдність"),
    ("shift_jis", "Shift_JIS", "cp932", "日本語のテキスト、漢字とカタカナ。ｶﾅ"),
    ("euc-jp", "EUC-JP", "euc_jp", "日本語のテキスト、漢字とカタカナ。ｶﾅ"),
    ("iso-2022-jp", "ISO-2022-JP", "iso2022_jp", "日本語のテキスト、漢字とカタカナ。"),
    ("gbk", "GBK", "gbk", "中文测试，汉字与标点。"),
    ("gb18030", "gb18030", "gb18030", "中文测试，汉字与标点。€ 😀"),
    ("big5", "Big5", "big5", "繁體中文測試，漢字。"),
    ("euc-kr", "EUC-KR", "euc_kr", "한국어 텍스트, 안녕하세요."),
]

TEMPLATE = ('<!DOCTYPE html><html><head><meta charset="{label}"><title>{t}</title></head><body>'
            '<p title="{t}">{t}</p><!-- {t} --><script>var s = "{t}";</script><textarea>{t}</textarea></body></html>')
BOMS = {"utf-16-le": b"\xff\xfe", "utf-16-be": b"\xfe\xff"}


def c_string(data: bytes) -> str:
    out = []
    for b in data:
        if 32 <= b < 127 and chr(b) not in '"\\?':
            out.append(chr(b))
        else:
            out.append("\\%03o" % b)
    return '"' + "".join(out) + '"'


def main():
    root = pathlib.Path(__file__).resolve().parents[2]
    lines = ["// Made by tests/ls/make_encoded_pages.py with Python's codecs; do not edit by hand.",
             "// {label, name the library reads it as, the page, its text in UTF-8, the text alone in the encoding}"]
    for label, name, codec, text in PAGES:
        page = BOMS.get(codec, b"") + TEMPLATE.format(label=label, t=text).encode(codec)
        encoded = text.encode(codec)
        lines.append("{%s, %s, std::string(%s, %d), %s, std::string(%s, %d)}," % (
            c_string(label.encode()), c_string(name.encode()), c_string(page), len(page), c_string(text.encode()),
            c_string(encoded), len(encoded)))
    (root / "tests/ls/EncodedPages.inc").write_text("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
