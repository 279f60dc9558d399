"""Pages read from bytes decode in the encoding found as browsers find it; the document tells which and how."""

import pytest

import brindle

LATE_META = b"<!--" + b"x" * 1100 + b"--><meta charset=koi8-r><p>\xc1\xc2</p>"

# bytes, caller's encoding, text of the p element, encoding, how it was found, undecodable bytes
CASES = [
    (b'<meta charset="windows-1252"><p>\x93quoted\x94</p>', None, "\u201cquoted\u201d", "windows-1252",
     "meta prescan", 0),
    ('<meta http-equiv="Content-Type" content="text/html; charset=Shift_JIS"><p>\u65e5\u672c\u8a9e</p>'
     .encode("shift_jis"), None, "\u65e5\u672c\u8a9e", "Shift_JIS", "meta prescan", 0),
    (b"\xef\xbb\xbf<meta charset=windows-1252><p>caf\xc3\xa9</p>", None, "caf\u00e9", "UTF-8", "byte order mark", 0),
    ("\ufeff<p>caf\u00e9</p>".encode("utf-16-be"), "windows-1252", "caf\u00e9", "UTF-16BE", "byte order mark", 0),
    (b"<meta charset=utf-8><p>caf\xe9</p>", "latin1", "caf\u00e9", "windows-1252", "caller", 0),
    (b"<p>\x82\xa0</p>", " SJIS ", "\u3042", "Shift_JIS", "caller", 0),
    (b"<meta charset=utf-8><p>a\xffb\xe2\x82</p>", None, "a\ufffdb\ufffd", "UTF-8", "meta prescan", 2),
    (b"<p>caf\xc3\xa9</p>", None, "caf\u00e9", "UTF-8", "fallback", 0),
    (b"<p>caf\xe9</p>", None, "caf\u00e9", "windows-1252", "fallback", 0),
    (LATE_META, None, "\u0430\u0431", "KOI8-R", "meta element", 0),
]


@pytest.mark.parametrize("parser", ["html5", "forgiving"])
@pytest.mark.parametrize("data, label, text, encoding, source, undecodable", CASES)
def test_bytes_decode_in_the_encoding_found(parser, data, label, text, encoding, source, undecodable):
    doc = brindle.parse(data, parser=parser, encoding=label)
    assert doc.select_one("p").text == text
    assert (doc.encoding, doc.encoding_source, doc.undecodable_bytes) == (encoding, source, undecodable)


def test_a_file_decodes_as_bytes_do(tmp_path):
    page = tmp_path / "page.html"
    page.write_bytes(b"<meta charset=windows-1252><p>\x93x\x94</p>")
    doc = brindle.parse_file(page)
    assert (doc.select_one("p").text, doc.encoding, doc.encoding_source) == ("\u201cx\u201d", "windows-1252",
                                                                              "meta prescan")
    doc = brindle.parse_file(page, parser="forgiving", encoding="utf-8")
    assert (doc.select_one("p").text, doc.encoding, doc.undecodable_bytes) == ("\ufffdx\ufffd", "UTF-8", 2)


def test_text_has_no_encoding():
    doc = brindle.parse("<p>caf\u00e9</p>")
    assert (doc.encoding, doc.encoding_source, doc.undecodable_bytes) == (None, None, 0)
    with pytest.raises(ValueError):
        brindle.parse("<p>x</p>", encoding="utf-8")


@pytest.mark.parametrize("label", ["no-such-encoding", "", "  ", "utf-8\x00"])
def test_a_label_that_names_no_encoding_is_a_value_error(tmp_path, label):
    for read in (lambda: brindle.parse(b"<p>x", encoding=label),
                 lambda: brindle.parse_file(tmp_path / "missing.html", encoding=label)):
        with pytest.raises(ValueError) as raised:
            read()
        assert isinstance(raised.value, brindle.Error) and raised.value.number == 5


@pytest.mark.parametrize("label, written", [("shift_jis", "Shift_JIS"), ("latin1", "windows-1252"),
                                            ("koi8-r", "KOI8-R"), ("utf-16", "UTF-8")])
def test_write_in_an_encoding_and_read_back(tmp_path, label, written):
    # What the encoding cannot hold is written as a reference, so the text reads back whole in every one.
    text = "\u65e5\u672c caf\u00e9 \u0436 \u20ac"
    doc = brindle.parse(f"<meta charset={label}><p>{text}</p>")
    target = tmp_path / "page.html"
    doc.write(target, encoding=label)
    again = brindle.parse(target.read_bytes(), encoding=written)
    assert again.select_one("p").text == text
    assert again.encoding == written
