import os
from collections.abc import ItemsView, Iterator, Mapping, MutableMapping
from typing import Any, Literal, Optional, TypeVar, Union, overload

version: str
__version__: str

_Path = Union[str, bytes, os.PathLike[str], os.PathLike[bytes]]
_Css = Union[str, Selector]
_T = TypeVar("_T")

class Error(Exception):
    number: int
    description: str
    def __init__(self, number: int, description: str = ...) -> None: ...

class InvalidArgumentError(Error, ValueError): ...
class OutOfMemoryError(Error, MemoryError): ...
class OutOfRangeError(Error, IndexError): ...
class TypeMismatchError(Error, TypeError): ...
class FileError(Error, OSError): ...
class FileNotFound(FileError, FileNotFoundError): ...

class Selector:
    """A CSS selector list compiled once; raises InvalidArgumentError (a ValueError) when it does not compile."""
    def __init__(self, css: str) -> None: ...
    @property
    def text(self) -> str: ...

class Attributes(MutableMapping[str, str]):
    """An element's attributes; names compared without regard to letter case."""
    def __init__(self, element: Element) -> None: ...
    def __getitem__(self, name: str) -> str: ...
    def __setitem__(self, name: str, value: str) -> None: ...
    def __delitem__(self, name: str) -> None: ...
    def __iter__(self) -> Iterator[str]: ...
    def __len__(self) -> int: ...
    @overload
    def get(self, name: str, default: None = None) -> Optional[str]: ...
    @overload
    def get(self, name: str, default: Union[str, _T]) -> Union[str, _T]: ...
    def items(self) -> ItemsView[str, str]: ...

class _AttrsProperty:
    # Element.attrs: reads as the mapping, and takes any mapping of str to str, which replaces every attribute.
    @overload
    def __get__(self, element: None, owner: Any) -> _AttrsProperty: ...
    @overload
    def __get__(self, element: Element, owner: Any) -> Attributes: ...
    def __set__(self, element: Element, values: Mapping[str, str]) -> None: ...

class Element:
    """A node of a document (an element, or a text, comment, ... node among ``nodes``)."""
    @property
    def name(self) -> str:
        """The node's name: the tag name of an element, "#text", "#comment", ... for other nodes."""
    @property
    def kind(self) -> str:
        """"element", "text", "comment", "cdata", "processing-instruction", "doctype", ..."""
    @property
    def parent(self) -> Optional[Element]:
        """The parent element; None for a top-level node and a node in no place."""
    @property
    def children(self) -> list[Element]:
        """The child elements, in order."""
    @property
    def nodes(self) -> list[Element]:
        """Every child node, in order."""
    attrs: _AttrsProperty
    """The attributes as a mutable mapping; assigning a mapping replaces them all."""
    text: str
    """The text of the node and its descendants (comments left out); setting it replaces the children by one
    text node."""
    @property
    def html(self) -> str:
        """The node's outer markup."""
    @property
    def inner_html(self) -> str:
        """The markup of the node's children."""
    def select(self, css: _Css) -> list[Element]:
        """The descendants that match ``css``, in document order."""
    def select_one(self, css: _Css) -> Optional[Element]:
        """The first descendant that matches ``css``; None when none does."""
    def select_attr(self, css: _Css, name: str) -> list[str]:
        """The value of attribute ``name`` of each descendant that matches ``css`` and has it."""
    def find_all(self, name: str) -> list[Element]:
        """The descendant elements named ``name`` ("*" for all), in document order."""
    def matches(self, css: _Css) -> bool: ...
    def closest(self, css: _Css) -> Optional[Element]: ...
    @overload
    def get(self, name: str, default: None = None) -> Optional[str]: ...
    @overload
    def get(self, name: str, default: Union[str, _T]) -> Union[str, _T]: ...
    def __getitem__(self, name: str) -> str: ...
    def __setitem__(self, name: str, value: str) -> None: ...
    def __delitem__(self, name: str) -> None: ...
    def __iter__(self) -> Iterator[Element]: ...
    def __len__(self) -> int: ...
    def __bool__(self) -> Literal[True]: ...
    def __str__(self) -> str:
        """The node's outer markup, as ``html``."""
    def append(self, child: Union[Element, str]) -> Element:
        """Moves ``child`` (a node of this document; a str becomes a new text node) to the end of the children."""
    def insert(self, index: int, child: Union[Element, str]) -> Element:
        """Moves ``child`` before the child element at ``index`` (as in ``children``; past the end: appended)."""
    def remove(self) -> None:
        """Takes the node out of its parent (it stays usable, in no place)."""
    def replace(self, new: Union[Element, str]) -> Element:
        """Puts ``new`` in this node's place; returns ``new``."""

class Document:
    @property
    def parser(self) -> str:
        """"html5" or "forgiving": the reader that made the document."""
    @property
    def encoding(self) -> Optional[str]:
        """The encoding the bytes were read in ("UTF-8", "windows-1252", "Shift_JIS", ...); None after a str."""
    @property
    def encoding_source(self) -> Optional[str]:
        """How encoding was found: "byte order mark", "caller", "meta prescan", "meta element" or "fallback"."""
    @property
    def undecodable_bytes(self) -> int:
        """The number of bytes or byte sequences that did not decode and became U+FFFD."""
    @property
    def root(self) -> Optional[Element]:
        """The first top-level element (``html`` after the HTML5 reader)."""
    @property
    def children(self) -> list[Element]: ...
    @property
    def nodes(self) -> list[Element]: ...
    @property
    def text(self) -> str: ...
    @property
    def html(self) -> str:
        """The document's markup: the HTML standard's serialization after the HTML5 reader."""
    def select(self, css: _Css) -> list[Element]: ...
    def select_one(self, css: _Css) -> Optional[Element]: ...
    def select_attr(self, css: _Css, name: str) -> list[str]: ...
    def find_all(self, name: str) -> list[Element]: ...
    def new_element(self, name: str, attrs: Optional[Mapping[str, str]] = ..., text: Optional[str] = ...) -> Element: ...
    def new_text(self, text: str) -> Element: ...
    def write(self, path: _Path, encoding: str = ...) -> None: ...
    def __iter__(self) -> Iterator[Element]: ...
    def __str__(self) -> str:
        """The document's markup, as ``html``."""

def _reader(parser: str) -> bool: ...

def parse(data: Union[bytes, bytearray, memoryview, str], *, parser: str = ..., encoding: Optional[str] = ...) -> Document:
    """Reads markup (bytes decoded in the encoding found as browsers find it, or str) into a new document.

    ``encoding``: the caller's encoding label for bytes (ValueError when it names none, or with a str)."""

def parse_file(path: _Path, *, parser: str = ..., encoding: Optional[str] = ...) -> Document:
    """Reads a file into a new document; FileNotFoundError (a brindle.Error too) when it is not there."""
