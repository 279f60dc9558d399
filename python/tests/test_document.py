"""Reading, querying, changing and writing documents through the Python module."""

import pickle

import pytest

import brindle

PAGE = (
    "<!DOCTYPE html><html><head><title>T</title></head><body>"
    "<p class=lead id=first>Hello &amp; <a href='/one'>one</a></p>"
    "<ul><li><a href='/two' Data-Kind=x>two</a></li><li><a name=anchor>three</a></li></ul>"
    "<!-- note --></body></html>"
)


@pytest.fixture(params=["html5", "forgiving"])
def doc(request):
    return brindle.parse(PAGE, parser=request.param)


def test_bytes_and_str_give_the_same_tree():
    text = "<p title='caf\u00e9 \U0001F600'>\u4e2d\u6587 \U0001F600</p>"
    for data in (text, text.encode(), bytearray(text.encode()), memoryview(text.encode())):
        p = brindle.parse(data).select_one("p")
        assert p.text == "\u4e2d\u6587 \U0001F600"
        assert p.attrs["title"] == "caf\u00e9 \U0001F600"


def test_a_lone_surrogate_comes_out_as_the_replacement_character():
    assert brindle.parse("<p>x\ud800y</p>").select_one("p").text == "x\ufffdy"


@pytest.mark.parametrize(
    "kwargs, error",
    [
        ({"parser": "lxml"}, ValueError),
        ({"encoding": "no-such-encoding"}, ValueError),
    ],
)
def test_bad_reader_arguments(kwargs, error):
    with pytest.raises(error):
        brindle.parse(b"<p>", **kwargs)


def test_encoding_utf8_is_accepted():
    assert brindle.parse(b"<p>\xc3\xa9", encoding="UTF-8").select_one("p").text == "\u00e9"


def test_data_of_another_type_is_a_type_error():
    with pytest.raises(TypeError):
        brindle.parse(42)


def test_html5_reader_builds_the_standard_tree():
    doc = brindle.parse("<td>cell")
    assert doc.parser == "html5"
    assert doc.root.name == "html"
    assert [e.name for e in doc.root.children] == ["head", "body"]
    assert doc.html == "<html><head></head><body>cell</body></html>"


def test_select_and_find(doc):
    assert [a.attrs.get("href") for a in doc.select("a")] == ["/one", "/two", None]
    assert doc.select_attr("a[href]", "href") == ["/one", "/two"]
    assert doc.select_one("li a").text == "two"
    assert doc.select_one("video") is None
    assert len(doc.find_all("li")) == 2
    ul = doc.select_one("ul")
    assert [a.text for a in ul.select("a")] == ["two", "three"]
    assert [a.text for a in ul.find_all("a")] == ["two", "three"]
    compiled = brindle.Selector("a[name]")
    assert [a.text for a in doc.select(compiled)] == ["three"]
    assert ul.select_one("a").matches("li > a") and ul.select_one("a").closest("ul") == ul


@pytest.mark.parametrize("css", ["p,,", "a[", ":no-such-class"])
def test_a_bad_selector_is_a_value_error_and_a_brindle_error(doc, css):
    with pytest.raises(ValueError) as raised:
        doc.select(css)
    assert isinstance(raised.value, brindle.Error)
    assert raised.value.number == 5
    assert "Selector" in raised.value.description


def test_tree_navigation(doc):
    a = doc.select_one("a")
    assert a.name == "a" and a.kind == "element"
    assert a.parent.name == "p"
    assert a.parent.parent.name == "body"
    assert [n.kind for n in a.parent.nodes] == ["text", "element"]
    assert [e.name for e in doc.select_one("ul")] == ["li", "li"]
    assert len(doc.select_one("ul")) == 2
    assert [e.name for e in doc] == [e.name for e in doc.children]
    html = doc.root
    assert html.name == "html" and html.parent is None


def test_attributes_are_a_mutable_mapping(doc):
    a = doc.select("a")[1]
    assert dict(a.attrs) in ({"href": "/two", "data-kind": "x"}, {"href": "/two", "Data-Kind": "x"})
    assert a.attrs["DATA-KIND"] == "x" and "href" in a.attrs and "title" not in a.attrs
    assert a["href"] == "/two" and a.get("title", "none") == "none"
    a.attrs["title"] = "T\u00e9"
    a["href"] = "/2"
    del a.attrs["data-kind"]
    assert list(a.attrs.items()) == [("href", "/2"), ("title", "T\u00e9")]
    with pytest.raises(KeyError):
        a.attrs["missing"]
    with pytest.raises(KeyError):
        del a.attrs["missing"]
    a.attrs = {"x": "1"}
    assert dict(a.attrs) == {"x": "1"} and len(a.attrs) == 1


def test_assigning_attrs_keeps_them_when_it_cannot_or_need_not_change_them(doc):
    a = doc.select("a")[0]
    a.attrs = a.attrs
    assert dict(a.attrs) == {"href": "/one"}
    with pytest.raises(TypeError):
        a.attrs = {"x": "1", "y": 2}
    assert dict(a.attrs) == {"href": "/one"}


def test_edits(doc):
    ul = doc.select_one("ul")
    ul.append(doc.new_element("li", {"class": "new"}, "four"))
    ul.insert(0, doc.new_element("li", text="zero"))
    assert [li.text for li in ul] == ["zero", "two", "three", "four"]
    first_li = ul.children[1]
    first_li.remove()
    assert [li.text for li in ul] == ["zero", "three", "four"] and first_li.parent is None
    ul.children[0].replace("plain")
    assert ul.text == "plainthreefour"
    p = doc.select_one("p")
    p.text = "new <text>"
    assert p.inner_html == "new &lt;text&gt;"
    p.append(first_li)  # a removed node can be placed again
    assert p.select_one("li a").attrs["href"] == "/two"


def test_an_ancestor_cannot_become_a_child(doc):
    body = doc.select_one("ul").parent
    with pytest.raises(brindle.Error) as raised:
        doc.select_one("li").append(body)
    assert raised.value.number == 5


def test_a_node_of_another_document_is_refused(doc):
    other = brindle.parse("<b>x</b>").select_one("b")
    with pytest.raises(ValueError):
        doc.select_one("p").append(other)


def test_html5_serialization():
    doc = brindle.parse("<p class=a>x&nbsp;<br><svg viewBox='0 0 1 1'><path/></svg></p>")
    p = doc.select_one("p")
    assert p.html == '<p class="a">x&nbsp;<br><svg viewBox="0 0 1 1"><path></path></svg></p>'
    assert p.inner_html == 'x&nbsp;<br><svg viewBox="0 0 1 1"><path></path></svg>'


def test_str_is_the_markup_and_repr_names_the_node(doc):
    p = doc.select_one("p")
    hello = p.nodes[0]
    assert str(doc) == doc.html and "<title>T</title>" in str(doc)
    assert str(p) == f"{p}" == p.html
    assert str(p).startswith("<p ") and str(p).endswith("</a></p>")
    assert str(hello) == "Hello &amp; "  # a text node's markup, escaped as written
    assert repr(doc) == f"<Document parser={doc.parser!r}>"
    assert (repr(p), repr(hello)) == ("<Element p>", "<Element text #text>")


def test_write_and_read_back(tmp_path, doc):
    target = tmp_path / "out" / "page.html"
    doc.write(target)
    again = brindle.parse_file(target, parser=doc.parser)
    assert again.html == doc.html
    assert brindle.parse_file(str(target), parser=doc.parser).select_attr("a", "href") == ["/one", "/two"]
    with pytest.raises(ValueError):
        doc.write(target, encoding="no-such-encoding")


def test_file_errors(tmp_path):
    with pytest.raises(FileNotFoundError) as raised:
        brindle.parse_file(tmp_path / "missing.html")
    assert isinstance(raised.value, brindle.Error) and raised.value.number == 53
    with pytest.raises(brindle.Error):
        brindle.parse_file(tmp_path)  # a folder


def test_elements_keep_their_document_alive():
    links = brindle.parse(PAGE).select("a")
    import gc

    gc.collect()
    assert [a.attrs.get("href") for a in links] == ["/one", "/two", None]
    assert links[0].parent.parent.name == "body"


def test_documents_and_elements_do_not_pickle(doc):
    for thing in (doc, doc.select_one("a")):
        with pytest.raises(TypeError):
            pickle.dumps(thing)
    assert pickle.loads(pickle.dumps(doc.select_attr("a", "href"))) == ["/one", "/two"]


def test_elements_compare_by_node(doc):
    a, b = doc.select_one("a"), doc.select("a")[0]
    assert a == b and hash(a) == hash(b) and a != doc.select("a")[1]
    assert len({a, b}) == 1
