"""Brindle for Python: read HTML or XML markup into a document, query it with CSS selectors, change it, write it.

>>> import brindle
>>> doc = brindle.parse("<p class=lead>Hello <a href='/x'>there</a></p>")
>>> [a.attrs["href"] for a in doc.select("a[href]")]
['/x']

Reading. ``parse`` takes ``bytes`` or ``str``; ``parse_file`` reads a file. Bytes are decoded in the encoding
they are found to be in, as browsers find it (a byte order mark, the caller's ``encoding``, a ``<meta charset>``,
a guess from the bytes); the document tells which (``Document.encoding``). Two readers: ``"html5"`` (the
default) builds the tree the HTML standard's parser builds, with implied ``html``, ``head`` and ``body``;
``"forgiving"`` is the library's own reader, which keeps the markup's own shape.

Text. Every name, value and text is a Python ``str``, both ways. A lone surrogate in a document's text comes out
as U+FFFD. ``str()`` of a document or an element is its markup (``html``); ``repr()`` names it.

Errors. Every failure of the library is a ``brindle.Error`` carrying the library's run-time error number
(``number``) and its description (``description``). Where a built-in exception fits, the raised class also
derives from it: a missing file is a ``FileNotFoundError``, a selector that does not compile a ``ValueError``,
running out of memory (error 7) a ``MemoryError``.

Threads. Parsing, selecting, writing and reading text or markup run with the interpreter lock released, so
threads that work on documents of their own run at the same time. A document and its elements are used by one
thread at a time: every call takes the document's lock, so calls of several threads on one document are
serialised (they wait for each other, they do not fail). Elements keep their document alive.

Processes. Documents and elements do not pickle (``pickle.dumps`` raises ``TypeError``): hand plain data (str,
lists, dicts) between processes, as ``brindle.batch`` does.
"""

from __future__ import annotations

import errno as _errno
import os as _os
from collections.abc import Iterator, Mapping, MutableMapping
from typing import Any, Optional, Union

from . import _brindle
from ._brindle import Document, Element, Selector

__all__ = [
    "Attributes",
    "Document",
    "Element",
    "Error",
    "Selector",
    "parse",
    "parse_file",
    "version",
]

version: str = _brindle.version
__version__ = version

_PARSERS = {"html5": True, "forgiving": False}


# ---- Errors ----


class Error(Exception):
    """A failure of the library: ``number`` is its run-time error number, ``description`` its text."""

    number: int
    description: str

    def __init__(self, number: int, description: str = "") -> None:
        super().__init__(number, description)
        self.number = number
        self.description = description

    def __str__(self) -> str:
        return f"[{self.number}] {self.description}"

    def __reduce__(self) -> Any:
        # Rebuilt from the number, so the error keeps its class when it crosses a process.
        return (_make_error, (self.number, self.description))


class InvalidArgumentError(Error, ValueError):
    """Error 5, an invalid argument or call: among others a selector that does not compile."""


class OutOfMemoryError(Error, MemoryError):
    """Error 7, out of memory."""


class OutOfRangeError(Error, IndexError):
    """Error 9, an index or position out of range."""


class TypeMismatchError(Error, TypeError):
    """Error 13, a value of the wrong kind."""


class FileError(Error, OSError):
    """Errors 52 and 75: a bad file name, or a file or folder that cannot be read or written."""

    def __init__(self, number: int, description: str = "") -> None:
        OSError.__init__(self, _errno.EACCES if number == 75 else _errno.EINVAL, description)
        self.number = number
        self.description = description

    def __str__(self) -> str:
        return f"[{self.number}] {self.description}"


class FileNotFound(FileError, FileNotFoundError):
    """Errors 53 and 76: the file or the folder of the path is not there."""

    def __init__(self, number: int, description: str = "") -> None:
        OSError.__init__(self, _errno.ENOENT, description)
        self.number = number
        self.description = description


_ERROR_CLASSES: dict[int, type[Error]] = {
    5: InvalidArgumentError,
    7: OutOfMemoryError,
    9: OutOfRangeError,
    13: TypeMismatchError,
    52: FileError,
    53: FileNotFound,
    75: FileError,
    76: FileNotFound,
}


def _make_error(number: int, description: str) -> Error:
    return _ERROR_CLASSES.get(number, Error)(number, description)


_brindle._set_error_factory(_make_error)
__all__ += [cls.__name__ for cls in set(_ERROR_CLASSES.values())]


# ---- Reading ----


def _reader(parser: str) -> bool:
    try:
        return _PARSERS[parser]
    except KeyError:
        raise ValueError(f"parser must be 'html5' or 'forgiving', not {parser!r}") from None


def parse(data: Union[bytes, bytearray, memoryview, str], *, parser: str = "html5",
          encoding: Optional[str] = None) -> Document:
    """Reads markup into a new document.

    ``data`` is ``bytes`` (or another buffer of bytes) or a ``str``. Bytes are decoded as browsers decode a page:
    in the encoding of a byte order mark, else in ``encoding`` when given, else in the one a ``<meta charset>``
    (or ``http-equiv="Content-Type"``) among the first 1,024 bytes names, else UTF-8 when the bytes are UTF-8
    with some non-ASCII text, else windows-1252; a ``<meta>`` met later that names another encoding than such a
    guess has the page read again in it. Bytes that do not decode become U+FFFD. ``Document.encoding``,
    ``encoding_source`` and ``undecodable_bytes`` tell the outcome.

    ``encoding`` is any label of the Encoding Standard (``"utf-8"``, ``"latin1"``, ``"shift_jis"``,
    ``"gb2312"``, ...; letter case ignored): a label that names no encoding raises ``ValueError`` (an
    ``InvalidArgumentError``). A ``str`` is text already, so giving ``encoding`` with one raises ``ValueError``.

    ``parser`` is ``"html5"`` (the HTML standard's parser, the default) or ``"forgiving"`` (the library's own
    reader); another raises ``ValueError``. Never fails on the markup itself: every input gives a document.
    """
    html5 = _reader(parser)
    if encoding is not None and isinstance(data, str):
        raise ValueError("encoding applies to bytes: a str is text already")
    return _brindle._parse(data, html5, encoding)


def parse_file(path: Union[str, bytes, "_os.PathLike[str]"], *, parser: str = "html5",
               encoding: Optional[str] = None) -> Document:
    """Reads the file at ``path`` into a new document, decoding its bytes as ``parse`` does.

    Raises ``FileNotFoundError`` (a ``brindle.Error`` too) when there is no such file, another
    ``brindle.Error`` when it cannot be read, ``ValueError`` for an unknown parser or encoding.
    """
    return _brindle._parse_file(path, _reader(parser), encoding)


# ---- Attributes ----


class Attributes(MutableMapping):
    """The attributes of an element as a mutable mapping of str to str, in document order.

    Lookups, assignments and deletions ignore letter case, as the library's own attribute members do; iteration
    gives each name as stored. Changes go straight to the document.
    """

    __slots__ = ("_element",)

    def __init__(self, element: Element) -> None:
        self._element = element

    def __getitem__(self, name: str) -> str:
        value = self._element._attr_get(name)
        if value is None:
            raise KeyError(name)
        return value

    def get(self, name: str, default: Any = None) -> Any:
        value = self._element._attr_get(name)
        return default if value is None else value

    def __contains__(self, name: object) -> bool:
        return isinstance(name, str) and self._element._attr_get(name) is not None

    def __setitem__(self, name: str, value: str) -> None:
        self._element._attr_set(name, value)

    def __delitem__(self, name: str) -> None:
        if not self._element._attr_del(name):
            raise KeyError(name)

    def __iter__(self) -> Iterator[str]:
        return iter([name for name, _ in self._element._attr_items()])

    def __len__(self) -> int:
        return len(self._element._attr_items())

    def items(self):  # one call instead of one per name
        return dict(self._element._attr_items()).items()

    def __repr__(self) -> str:
        return f"Attributes({dict(self._element._attr_items())!r})"


def _reject_pickle(self: Any, *args: Any) -> Any:
    raise TypeError(f"brindle.{type(self).__name__} objects do not pickle: hand plain data between processes")


# ---- Element ----


def _attrs(self: Element) -> Attributes:
    """The element's attributes as a mutable mapping (see ``Attributes``); assigning a mapping of str to str
    replaces them all."""
    return Attributes(self)


def _set_attrs(self: Element, values: "Mapping[str, str]") -> None:
    # Taken and checked before the first change: `values` may be this element's own attributes, and a value of
    # the wrong type must leave the element as it was.
    items = list(values.items())
    for name, value in items:
        if not isinstance(name, str) or not isinstance(value, str):
            raise TypeError(f"attribute names and values are str, not {type(name).__name__}: {type(value).__name__}")
    for name in list(Attributes(self)):
        self._attr_del(name)
    for name, value in items:
        self._attr_set(name, value)


def _getitem(self: Element, name: str) -> str:
    value = self._attr_get(name)
    if value is None:
        raise KeyError(name)
    return value


def _get(self: Element, name: str, default: Any = None) -> Any:
    value = self._attr_get(name)
    return default if value is None else value


def _delitem(self: Element, name: str) -> None:
    if not self._attr_del(name):
        raise KeyError(name)


Element.attrs = property(_attrs, _set_attrs)
Element.children = property(lambda self: self._children(True), doc="The child elements, in order.")
Element.nodes = property(lambda self: self._children(False),
                         doc="Every child node (elements, texts, comments, ...), in order.")
Element.__iter__ = lambda self: iter(self._children(True))
Element.__len__ = lambda self: len(self._children(True))
Element.__bool__ = lambda self: True
Element.__getitem__ = _getitem
Element.__setitem__ = lambda self, name, value: self._attr_set(name, value)
Element.__delitem__ = _delitem
Element.get = _get
Element.__reduce_ex__ = _reject_pickle
Element.__reduce__ = _reject_pickle
# str() gives the markup, so print(element) shows it; repr() stays a short description.
Element.__str__ = lambda self: self.html


# ---- Document ----


def _write(self: Document, path: Union[str, bytes, "_os.PathLike[str]"], encoding: str = "utf-8") -> None:
    """Writes the document's markup to the file at ``path`` (replaced atomically; missing folders are made).

    The markup is in the HTML standard's serialization for a document read by the HTML5 reader, in the library's
    own form (which reads back to the same tree) after the forgiving reader. ``encoding`` is any label of the
    Encoding Standard (``"utf-8"``, ``"shift_jis"``, ``"windows-1252"``, ``doc.encoding`` to keep the page's own,
    ...); UTF-16 is written as UTF-8, as browsers' encoders do. A character the encoding cannot hold is written as
    a numeric reference (``&#8364;``), so no text is lost. The page's ``<meta charset>`` is left as it is. An
    unknown label raises ``ValueError`` (also a ``brindle.Error``).
    """
    if not isinstance(encoding, str):
        raise TypeError("encoding must be a str")
    self._write(path, encoding)


def _new_element(self: Document, name: str, attrs: Optional["Mapping[str, str]"] = None,
                 text: Optional[str] = None) -> Element:
    """A new element of this document, in no place yet (``append`` or ``insert`` it somewhere)."""
    element = self._new_element(name)
    for key, value in (attrs or {}).items():
        element._attr_set(key, value)
    if text:
        element.text = text
    return element


Document.write = _write
Document.new_element = _new_element
Document.new_text = lambda self, text: self._new_text(text)
Document.children = property(lambda self: self._children(True), doc="The top-level elements, in order.")
Document.nodes = property(lambda self: self._children(False), doc="Every top-level node, in order.")
Document.__iter__ = lambda self: iter(self._children(True))
Document.__reduce_ex__ = _reject_pickle
Document.__reduce__ = _reject_pickle
Document.__repr__ = lambda self: f"<Document parser={self.parser!r}>"
Document.__str__ = lambda self: self.html
