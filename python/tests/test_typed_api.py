"""The documented API used as a typed program would use it: pytest runs it against the module, and
check_stub.py type-checks it (mypy --strict) against the stub, so the stub and the module cannot drift apart."""

from __future__ import annotations

from pathlib import Path
from typing import Optional

import pytest

import brindle
from brindle import batch

PAGE = b"<meta charset=windows-1252><title>T\x93</title><ul><li><a href=/one>one</a></li></ul>"


def links(doc: brindle.Document) -> list[str]:
    return doc.select_attr("a[href]", "href")


def test_documented_api(tmp_path: Path) -> None:
    doc = brindle.parse(PAGE)
    encoding: Optional[str] = doc.encoding
    source: Optional[str] = doc.encoding_source
    undecodable: int = doc.undecodable_bytes
    assert (encoding, source, undecodable) == ("windows-1252", "meta prescan", 0)
    title = doc.select_one("title")
    assert title is not None and title.text == "T\u201c"
    hrefs: list[str] = [a.attrs["href"] for a in doc.select("a[href]")]
    assert hrefs == links(doc) == ["/one"]

    ul = doc.select_one("ul")
    assert ul is not None and bool(ul)
    li: brindle.Element = ul.append(doc.new_element("li", {"class": "new"}, "two"))
    ul.insert(0, doc.new_text("zero"))
    ul.attrs["id"] = "list"
    maybe: Optional[str] = ul.get("title")
    fallback: str = ul.get("title", "none")
    assert (ul["id"], maybe, fallback, len(ul)) == ("list", None, "none", 2)
    li.attrs = {"class": "changed"}
    assert li.attrs.get("class") == "changed" and li.parent == ul
    li.replace("text")
    kinds: list[str] = [node.kind for node in ul.nodes]
    assert kinds == ["text", "element", "text"]
    ul.children[0].text = "first"
    assert ul.html == '<ul id="list">zero<li>first</li>text</ul>'
    assert ul.select_one("li") is not None and ul.matches("ul") and ul.closest("body") is not None

    target = tmp_path / "out" / "page.html"
    doc.write(target)
    again = brindle.parse_file(target, parser="forgiving", encoding="utf-8")
    assert again.parser == "forgiving" and again.select_attr(brindle.Selector("ul"), "id") == ["list"]

    with pytest.raises(FileNotFoundError) as missing:
        brindle.parse_file(tmp_path / "missing.html")
    error = missing.value
    assert isinstance(error, brindle.Error) and error.number == 53
    with pytest.raises(ValueError):
        doc.select("a[")
    version: str = brindle.version
    assert version == brindle.__version__


def test_batch_in_one_thread(tmp_path: Path) -> None:
    pytest.importorskip("dask.bag")
    page = tmp_path / "page.html"
    page.write_bytes(PAGE)
    results = batch.map_pages(links, [page, str(page), PAGE, batch.TextPage("<a href=x>")], scheduler="sync")
    assert results == [["/one"]] * 3 + [["x"]]
