// The extension module brindle._brindle: documents and nodes of the library for Python. The package brindle
// (python/brindle/__init__.py) wraps it with the argument checks, the error classes and the attribute mapping.
//
// Threads. The library's reference counts are not atomic, so every object of one document (its views, and the
// document itself) is touched only while that document's lock is held: each call of a Document or Element
// method takes the lock, and so does the release of a view when Python drops it. Long work (parsing,
// selecting, writing) runs with the interpreter lock released; the document lock is then never held while
// waiting for the interpreter lock, so the two cannot deadlock. Node lists and attribute maps, which the library
// registers per thread, live only inside one call.

#include <brindle/brindle.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace py = pybind11;
using namespace brindle;

namespace {

// ---- Text: the library's UTF-16 as Python str and back ----

// A Python str of library text; an unpaired surrogate becomes U+FFFD, as in the library's UTF-8 output.
py::str ToPy(std::u16string_view text) {
  // A first pass finds the widest code unit and whether any surrogate occurs. Without surrogates
  // each UTF-16 unit is one code point, so the str can be filled directly in the narrowest storage
  // Python picks from that widest value.
  char16_t widest = 0;
  bool surrogates = false;
  for (char16_t c : text) {
    widest = c > widest ? c : widest;
    surrogates |= c >= 0xD800 && c <= 0xDFFF;
  }
  // With no surrogate, widest is at most 0xFFFF, so PyUnicode_New makes a 1-byte or 2-byte string
  // and never a 4-byte one. The two branches below therefore cover every case. Empty text gives a
  // string of length 0.
  if (!surrogates) {
    PyObject* s = PyUnicode_New(static_cast<Py_ssize_t>(text.size()), widest);
    if (!s) throw py::error_already_set();
    if (PyUnicode_KIND(s) == PyUnicode_1BYTE_KIND) {
      Py_UCS1* out = PyUnicode_1BYTE_DATA(s);
      for (size_t i = 0; i < text.size(); ++i) out[i] = static_cast<Py_UCS1>(text[i]);
    } else {
      // 2-byte storage holds the same 16-bit values as the library text, so a single copy fills
      // it.
      std::memcpy(PyUnicode_2BYTE_DATA(s), text.data(), text.size() * sizeof(char16_t));
    }
    return py::reinterpret_steal<py::str>(s);
  }
  // Surrogates are present, so pairs are combined into code points in a UTF-32 buffer, and Python
  // converts that buffer to its own storage.
  std::u32string wide;
  wide.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    // A high unit followed by a low unit is one code point. For 0xD83D 0xDE00 this gives 0x10000 +
    // (0x3D << 10) + 0x200 = 0x1F600, and the low unit is skipped.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      wide.push_back(0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      wide.push_back(0xFFFD);
    } else {
      wide.push_back(c);
    }
  }
  PyObject* s = PyUnicode_FromKindAndData(PyUnicode_4BYTE_KIND, wide.data(), static_cast<Py_ssize_t>(wide.size()));
  if (!s) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(s);
}

// Library text of a Python str (characters past U+FFFF as surrogate pairs); TypeError for anything else.
std::u16string FromPy(const py::handle& value) {
  // Only a real str is accepted; bytes and None raise TypeError with the type's name. The result
  // is a fresh string that owns its copy, so it stays usable after the interpreter lock is
  // released.
  if (!PyUnicode_Check(value.ptr())) {
    throw py::type_error(std::string("expected str, got ") + Py_TYPE(value.ptr())->tp_name);
  }
  PyObject* s = value.ptr();
  const Py_ssize_t n = PyUnicode_GET_LENGTH(s);
  std::u16string out;
  switch (PyUnicode_KIND(s)) {
    // Code points in 1-byte and 2-byte storage all fit in one UTF-16 unit and are copied as they
    // are. A lone surrogate in a Python str therefore reaches the library unchanged, and ToPy
    // shows it as U+FFFD on the way back.
    case PyUnicode_1BYTE_KIND: {
      const Py_UCS1* in = PyUnicode_1BYTE_DATA(s);
      out.assign(in, in + n);
      break;
    }
    case PyUnicode_2BYTE_KIND: {
      const Py_UCS2* in = PyUnicode_2BYTE_DATA(s);
      out.assign(in, in + n);
      break;
    }
    // In 4-byte storage, code points past U+FFFF are split into a pair. For U+1F600: 0xF600 >> 10
    // = 0x3D gives 0xD83D, and 0xF600 & 0x3FF = 0x200 gives 0xDE00.
    default: {
      const Py_UCS4* in = PyUnicode_4BYTE_DATA(s);
      out.reserve(static_cast<size_t>(n));
      for (Py_ssize_t i = 0; i < n; ++i) {
        const char32_t c = in[i];
        if (c < 0x10000) {
          out.push_back(static_cast<char16_t>(c));
        } else {
          out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
          out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        }
      }
    }
  }
  return out;
}

// ---- Documents and their locks ----

struct DocState {
  // Guards doc and every view of it. Short calls take it with ShortLock; long work takes it with
  // lock_guard after releasing the interpreter lock.
  std::mutex mutex;
  // Filled by a parse, then read through every Document and Node that shares this state.
  Ref<clsDocument> doc;
  // Chosen at parse time. It picks both the parser mode and the Html5 write option used when
  // serializing.
  bool html5 = false;
  ~DocState() {
    // The last Python object of the document is gone; nothing else can reach it.
    doc = nullptr;
  }
};
using StatePtr = std::shared_ptr<DocState>;

// Holds a document's lock for a short call made with the interpreter lock held. When another thread has the
// document, the interpreter lock is given up while waiting, so that thread can finish.
class ShortLock {
 public:
  // The uncontended case takes the mutex without giving up the interpreter lock. When the mutex is
  // contended, the release object's destructor takes the interpreter lock back after the mutex is
  // acquired. The caller then continues holding both.
  explicit ShortLock(DocState& state) : mutex_(state.mutex) {
    if (mutex_.try_lock()) return;
    py::gil_scoped_release release;
    mutex_.lock();
  }
  ~ShortLock() { mutex_.unlock(); }
  ShortLock(const ShortLock&) = delete;
  ShortLock& operator=(const ShortLock&) = delete;

 private:
  std::mutex& mutex_;
};

// Every serialization of a document uses this, so html, inner_html and _write follow the parser
// choice made at parse time.
WriteOptions FormOf(const DocState& state) {
  WriteOptions options;
  options.Html5 = state.html5;
  return options;
}

// A node of a document as Python sees it. Not copyable: a copy would change the view's reference count without
// the document's lock.
class Node {
 public:
  // The shared state keeps the DocState, and so the document, alive as long as any view of it
  // exists.
  Node(StatePtr state, Ref<clsElement> element) : state_(std::move(state)), element_(std::move(element)) {}
  Node(Node&& other) noexcept = default;
  Node& operator=(Node&&) = delete;
  Node(const Node&) = delete;
  // A view holding no element returns without locking. Otherwise the element reference is dropped
  // under the document lock, because the library's counts are not atomic.
  ~Node() {
    if (!element_) return;
    ShortLock lock(*state_);
    element_ = nullptr;
  }
  const StatePtr& State() const { return state_; }
  clsElement& Element() const { return *element_; }
  const Ref<clsElement>& ElementRef() const { return element_; }

 private:
  StatePtr state_;
  Ref<clsElement> element_;
};

// Python objects for the views of `elements`, made with the interpreter lock held and the document's lock not:
// moving a Ref changes no reference count.
py::list Wrap(const StatePtr& state, std::vector<Ref<clsElement>>&& elements) {
  // Each temporary Node is moved into its Python object, and only the moved-into view keeps the
  // element. The list is sized up front and filled by index.
  py::list out(elements.size());
  for (size_t i = 0; i < elements.size(); ++i) out[i] = py::cast(Node(state, std::move(elements[i])));
  elements.clear();
  return out;
}

py::object WrapOne(const StatePtr& state, Ref<clsElement>&& element) {
  // A null result from the library becomes None rather than a view.
  if (!element) return py::none();
  return py::cast(Node(state, std::move(element)));
}

// Moves the views of a node list into a vector; the list dies in the same call, on the same thread.
std::vector<Ref<clsElement>> Collect(const Ref<clsNodeList>& list, bool elementsOnly) {
  // A null list yields an empty vector. With elementsOnly, text, comment and other non-element
  // nodes are skipped, and list order is kept.
  std::vector<Ref<clsElement>> out;
  if (!list) return out;
  out.reserve(list->size());
  for (Ref<clsElement> e : list) {
    if (!elementsOnly || e->NodeType() == DOMElement) out.push_back(std::move(e));
  }
  return out;
}

// ---- Selectors ----

// Compiled selectors by their text, so that `select("a[href]")` on page after page compiles once. Bounded:
// emptied when full. Compiled forms never change, so threads share them.
Selector Compile(const py::handle& css) {
  // A Selector object passed in is used as is, with no text lookup. Anything else must be a str,
  // or FromPy raises TypeError.
  if (py::isinstance<Selector>(css)) return css.cast<const Selector&>();
  std::u16string text = FromPy(css);
  static std::mutex cacheMutex;
  // The map is allocated with new and never deleted, so it is not destroyed at program exit.
  // cacheMutex guards every access to it.
  static auto* cache = new std::unordered_map<std::u16string, Selector>;
  {
    std::lock_guard<std::mutex> guard(cacheMutex);
    if (auto it = cache->find(text); it != cache->end()) return it->second;
  }
  // Compiling happens outside the cache lock, so two threads may compile the same text at once.
  // emplace then keeps whichever entry arrived first, and both results are equal.
  Selector compiled(text);
  std::lock_guard<std::mutex> guard(cacheMutex);
  // At 512 entries the whole map is dropped, so after this insert it holds one entry.
  if (cache->size() >= 512) cache->clear();
  cache->emplace(std::move(text), compiled);
  return compiled;
}

// The subtree root to search from: the document node for a document, else the element itself.
py::list SelectAll(const StatePtr& state, const Ref<clsElement>& scope, const py::handle& css) {
  // The selector is compiled while the interpreter lock is still held, because reading a str needs
  // it. A bad selector fails before any lock on the document is taken.
  const Selector selector = Compile(css);
  std::vector<Ref<clsElement>> found;
  {
    // The lock_guard is declared after the release, so it is destroyed first. The document lock is
    // therefore given up before the interpreter lock is taken back.
    py::gil_scoped_release release;
    std::lock_guard<std::mutex> lock(state->mutex);
    found = Collect(scope ? scope->QuerySelectorAll(selector) : state->doc->QuerySelectorAll(selector), false);
  }
  // View objects are made only after both the search and the node list are finished, with the
  // interpreter lock held again.
  return Wrap(state, std::move(found));
}

py::object SelectOne(const StatePtr& state, const Ref<clsElement>& scope, const py::handle& css) {
  const Selector selector = Compile(css);
  Ref<clsElement> found;
  {
    py::gil_scoped_release release;
    std::lock_guard<std::mutex> lock(state->mutex);
    found = scope ? scope->QuerySelector(selector) : state->doc->QuerySelector(selector);
  }
  return WrapOne(state, std::move(found));
}

// The values of attribute `name` of every match that has it, in document order: a list of str, with no view
// objects made on the way.
py::list SelectAttr(const StatePtr& state, const Ref<clsElement>& scope, const py::handle& css,
                    const py::handle& name) {
  // The attribute name is read before the interpreter lock is released.
  const Selector selector = Compile(css);
  const std::u16string attribute = FromPy(name);
  std::vector<std::u16string> values;
  {
    py::gil_scoped_release release;
    std::lock_guard<std::mutex> lock(state->mutex);
    const Ref<clsNodeList> list = scope ? scope->QuerySelectorAll(selector) : state->doc->QuerySelectorAll(selector);
    for (const Ref<clsElement>& e : list) {
      // HasAttribute is checked first, so a match whose attribute is present but empty contributes
      // "", while a match without it contributes nothing.
      if (e->HasAttribute(Variant(attribute))) values.push_back(e->GetAttribute(attribute));
    }
  }
  // Library strings are turned into Python str only once the interpreter lock is held again.
  py::list out(values.size());
  for (size_t i = 0; i < values.size(); ++i) out[i] = ToPy(values[i]);
  return out;
}

py::list FindAll(const StatePtr& state, const Ref<clsElement>& scope, const py::handle& name) {
  // Matching is by the tag name through GetElementsByTagName. Collect with true keeps only element
  // nodes of the returned list.
  const std::u16string tag = FromPy(name);
  std::vector<Ref<clsElement>> found;
  {
    py::gil_scoped_release release;
    std::lock_guard<std::mutex> lock(state->mutex);
    found = Collect(scope ? scope->GetElementsByTagName(tag) : state->doc->GetElementsByTagName(tag), true);
  }
  return Wrap(state, std::move(found));
}

// ---- Parsing ----

std::shared_ptr<DocState> NewState(bool html5) {
  // The state starts without a document. The parse functions fill doc before returning it.
  auto state = std::make_shared<DocState>();
  state->html5 = html5;
  return state;
}

// The caller's encoding label for a parse of bytes; none when `value` is None.
using Label = std::optional<std::u16string>;
Label LabelOf(const py::handle& value) {
  // An explicit None means no label. Any other value must be a str.
  if (value.is_none()) return std::nullopt;
  return FromPy(value);
}

// A parser of `html5`'s reader that determines the encoding of the bytes it reads, as browsers do; `encoding` is
// the encoding the caller knows them to be in. Raises error 5 for a label that names no encoding (an empty or blank
// one too: the library takes an empty label for no label).
Ref<clsParser> NewParser(bool html5, const Label& encoding = std::nullopt) {
  // Detection is switched on for every parser; a given label only adds the caller's choice.
  Ref<clsParser> parser = MakeRef<clsParser>();
  parser->Mode(html5 ? ParserMode_Html5 : ParserMode_Forgiving);
  parser->DetectEncoding(true);
  if (!encoding) return parser;
  const std::u16string unknown = u"No encoding is named '" + *encoding + u"'";
  // An empty label and one of only spaces, tabs, newlines, form feeds or returns are both rejected
  // here. For example, "  " raises error 5, while "latin1" goes on to CallerEncoding.
  if (encoding->find_first_not_of(u" \t\n\f\r") == std::u16string::npos) Raise(5, unknown);
  try {
    parser->CallerEncoding(*encoding);
  } catch (const brindle::Error& e) {
    // The library's own error 5 is raised again with a message that quotes the caller's label.
    // Errors with any other number pass through unchanged.
    if (e.Number() == 5) Raise(5, unknown);
    throw;
  }
  return parser;
}

// Reads `data`: a str as text, bytes in the encoding they are found to be in (see NewParser).
StatePtr ParseData(const py::handle& data, bool html5, const Label& encoding) {
  StatePtr state = NewState(html5);
  // A str is already text, so the encoding argument is not used and the parser gets no label.
  if (PyUnicode_Check(data.ptr())) {
    const std::u16string text = FromPy(data);
    py::gil_scoped_release release;
    // Both the parser and the parse run with the interpreter lock released; FromPy already made
    // the owned copy.
    state->doc = NewParser(html5)->ParseString(text);
    return state;
  }
  if (PyBytes_Check(data.ptr())) {
    // bytes never change, and the caller's reference keeps them alive for the call.
    const std::string_view bytes(PyBytes_AS_STRING(data.ptr()), static_cast<size_t>(PyBytes_GET_SIZE(data.ptr())));
    // The parser is built first, so an unknown label raises before the parse starts.
    const Ref<clsParser> parser = NewParser(html5, encoding);
    py::gil_scoped_release release;
    state->doc = parser->ParseBytes(bytes);
    return state;
  }
  if (PyObject_CheckBuffer(data.ptr())) {
    // Another thread might change a bytearray while the parse runs without the interpreter lock: take a copy.
    const py::buffer_info info = py::reinterpret_borrow<py::buffer>(data).request();
    // Only flat buffers of single bytes are read, for example a bytearray or a memoryview of one.
    // A 2-D buffer or an array of ints raises TypeError.
    if (info.ndim != 1 || info.itemsize != 1) throw py::type_error("expected a one-dimensional buffer of bytes");
    const std::string copy(static_cast<const char*>(info.ptr), static_cast<size_t>(info.size));
    const Ref<clsParser> parser = NewParser(html5, encoding);
    py::gil_scoped_release release;
    state->doc = parser->ParseBytes(copy);
    return state;
  }
  throw py::type_error(std::string("expected bytes or str, got ") + Py_TYPE(data.ptr())->tp_name);
}

// The path arrives already decoded by PathOf, so the parser never touches a Python object after
// the interpreter lock is released.
StatePtr ParseFile(const std::u16string& path, bool html5, const Label& encoding) {
  StatePtr state = NewState(html5);
  const Ref<clsParser> parser = NewParser(html5, encoding);
  py::gil_scoped_release release;
  state->doc = parser->ParseURI(path);
  return state;
}

// ---- Document ----

class Document {
 public:
  // Holds only the shared state. All document data and its lock live in DocState, so a Document
  // and its views stay tied together.
  explicit Document(StatePtr state) : state_(std::move(state)) {}
  const StatePtr& State() const { return state_; }

 private:
  StatePtr state_;
};

// Concatenates the text of the direct children of the node at index 0. If there is no such node,
// the result is empty.
std::u16string TopLevelText(clsDocument& doc) {
  std::u16string text;
  const Ref<clsElement> root = doc.GetElementByIndex(0);
  if (!root) return text;
  for (const Ref<clsElement>& node : root->ChildNodes()) {
    const int32_t kind = node->NodeType();
    // Comments and processing instructions add nothing. Every other child adds its whole
    // TextContent.
    if (kind != DOMComment && kind != DOMProcessingInstruction) text += node->TextContent();
  }
  return text;
}

// A node to insert: a view of this document, or a str that becomes a new text node.
Ref<clsElement> Insertable(const StatePtr& state, const py::handle& child) {
  // A str makes a new text node of this document; a view is used as it is. Any other value raises
  // TypeError.
  if (PyUnicode_Check(child.ptr())) return state->doc->CreateTextNode(FromPy(child));
  if (!py::isinstance<Node>(child)) throw py::type_error("expected an Element or a str");
  const Node& node = child.cast<const Node&>();
  // Documents are compared by state identity, so two separate parses of the same markup are still
  // different documents.
  if (node.State() != state) throw py::value_error("the node belongs to another document");
  return node.ElementRef();
}

// os.fsdecode turns a str, bytes or path-like object into a str. Other types raise in Python
// before FromPy runs.
std::u16string PathOf(const py::handle& path) { return FromPy(py::module_::import("os").attr("fsdecode")(path)); }

void Write(const StatePtr& state, const py::handle& path, const py::handle& encoding) {
  // Both arguments are read while the interpreter lock is held; encoding must be a str here.
  const std::u16string target = PathOf(path);
  const std::u16string label = FromPy(encoding);
  py::gil_scoped_release release;
  // Serializing and writing the file run with the interpreter lock released and the document lock
  // held.
  std::lock_guard<std::mutex> lock(state->mutex);
  const Ref<clsLSSerializer> serializer = MakeRef<clsLSSerializer>();
  serializer->Options(FormOf(*state));
  serializer->OutputEncoding(label);  // error 5 for a label that names no encoding
  serializer->WriteToURI(state->doc, target);
}

// Element children come first when elementsOnly is set; otherwise every child node is kept, in
// document order.
std::vector<Ref<clsElement>> ChildrenOf(clsElement& parent, bool elementsOnly) {
  return Collect(parent.ChildNodes(), elementsOnly);
}

// Runs `work(element)` under the node's document lock, with the interpreter lock held (short calls).
template <typename Work>
auto Locked(const Node& node, Work work) {
  // The lambda's result is returned as it is. An exception it throws still unlocks through
  // ShortLock's destructor.
  ShortLock lock(*node.State());
  return work(node.Element());
}

// Empty until the package calls _set_error_factory. Until then, library errors become
// RuntimeError.
py::object ErrorFactory;  // brindle._make_error, set by the package

}  // namespace

PYBIND11_MODULE(_brindle, m) {
  m.doc() = "The library's documents and nodes; use the package brindle.";

  // Only library errors and bad_alloc are handled here. Any other exception escapes this
  // translator and goes to the next one pybind11 has.
  py::register_exception_translator([](std::exception_ptr p) {
    try {
      if (p) std::rethrow_exception(p);
    } catch (const brindle::Error& e) {
      // The factory builds an exception instance from the error's number and description. If it
      // returns None, a RuntimeError carrying what() is raised instead.
      py::object exc = ErrorFactory ? ErrorFactory(e.Number(), ToPy(e.Description())) : py::none();
      if (exc.is_none()) {
        PyErr_SetString(PyExc_RuntimeError, e.what());
        return;
      }
      // The instance is raised with its own type, so a subclass chosen by the factory is kept.
      PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(exc.ptr())), exc.ptr());
    } catch (const std::bad_alloc&) {
      // Out of memory goes through the same factory as error 7; without the factory it becomes
      // Python's MemoryError.
      py::object exc = ErrorFactory ? ErrorFactory(7, py::str("Out of memory")) : py::none();
      if (exc.is_none()) {
        PyErr_NoMemory();
        return;
      }
      PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(exc.ptr())), exc.ptr());
    }
  });
  // Replaces any earlier factory. Passing None makes the translator fall back to RuntimeError.
  m.def("_set_error_factory", [](py::object factory) { ErrorFactory = std::move(factory); });
  // Drop the factory before the interpreter goes, so no Python object outlives it in a static.
  py::module_::import("atexit").attr("register")(py::cpp_function([]() { ErrorFactory = py::object(); }));

  // Selector objects can be reused across calls; Compile accepts them and skips the cache.
  py::class_<Selector>(m, "Selector")
      .def(py::init([](const py::handle& text) { return Selector(FromPy(text)); }), py::arg("css"))
      .def_property_readonly("text", [](const Selector& s) { return ToPy(s.Text()); })
      .def("__repr__", [](const Selector& s) { return py::str("Selector({!r})").format(ToPy(s.Text())); });

  // Every method of Document either locks through ShortLock or releases the interpreter lock
  // before taking the document lock.
  py::class_<Document>(m, "Document")
      .def_property_readonly("parser", [](const Document& d) { return d.State()->html5 ? "html5" : "forgiving"; })
      .def_property_readonly(
          "encoding",
          [](const Document& d) -> py::object {
            ShortLock lock(*d.State());
            const std::u16string& name = d.State()->doc->DetectedEncoding();
            // An empty name from the library, as with a document read from a str, is reported as
            // None.
            if (name.empty()) return py::none();
            return ToPy(name);
          },
          "The encoding the document's bytes were read in, by its canonical name (\"UTF-8\", "
          "\"windows-1252\", \"Shift_JIS\", ...); None for a document read from a str.")
      .def_property_readonly(
          "encoding_source",
          [](const Document& d) -> py::object {
            ShortLock lock(*d.State());
            const std::u16string& source = d.State()->doc->EncodingSource();
            if (source.empty()) return py::none();
            return ToPy(source);
          },
          "How the encoding was found: \"byte order mark\", \"caller\" (the encoding argument), "
          "\"meta prescan\" (a <meta> among the first 1,024 bytes), \"meta element\" (a <meta> "
          "met later, which named another encoding than the guess) or \"fallback\" (a guess from "
          "the bytes); None when encoding is.")
      .def_property_readonly(
          "undecodable_bytes",
          [](const Document& d) {
            // Returns the library's count as Python converts it; 0 for text input.
            ShortLock lock(*d.State());
            return d.State()->doc->UndecodableBytes();
          },
          "The number of bytes or byte sequences that did not decode in the encoding and became "
          "U+FFFD; 0 for a document read from a str.")
      .def(
          "select", [](const Document& d, const py::handle& css) { return SelectAll(d.State(), nullptr, css); },
          py::arg("css"))
      .def(
          "select_one", [](const Document& d, const py::handle& css) { return SelectOne(d.State(), nullptr, css); },
          py::arg("css"))
      .def(
          "select_attr",
          [](const Document& d, const py::handle& css, const py::handle& name) {
            return SelectAttr(d.State(), nullptr, css, name);
          },
          py::arg("css"), py::arg("name"))
      .def(
          "find_all", [](const Document& d, const py::handle& name) { return FindAll(d.State(), nullptr, name); },
          py::arg("name"))
      .def_property_readonly(
          "root",
          [](const Document& d) {
            // The first element child of the node at index 0 is taken. The loop breaks after one,
            // and leading comments or text are skipped. With no node at index 0 or no element
            // child, root is None.
            Ref<clsElement> root;
            {
              ShortLock lock(*d.State());
              const Ref<clsElement> top = d.State()->doc->GetElementByIndex(0);
              for (Ref<clsElement> node : top ? ChildrenOf(*top, true) : std::vector<Ref<clsElement>>{}) {
                root = std::move(node);
                break;
              }
            }
            return WrapOne(d.State(), std::move(root));
          })
      .def("_children",
           [](const Document& d, bool elementsOnly) {
             // The views are collected under the lock and wrapped after it is given up.
             std::vector<Ref<clsElement>> out;
             {
               ShortLock lock(*d.State());
               const Ref<clsElement> top = d.State()->doc->GetElementByIndex(0);
               if (top) out = ChildrenOf(*top, elementsOnly);
             }
             return Wrap(d.State(), std::move(out));
           })
      .def_property_readonly("text",
                             [](const Document& d) {
                               // Long text extraction runs with the interpreter lock released, in
                               // the same order as the select calls.
                               std::u16string text;
                               {
                                 py::gil_scoped_release release;
                                 std::lock_guard<std::mutex> lock(d.State()->mutex);
                                 text = TopLevelText(*d.State()->doc);
                               }
                               return ToPy(text);
                             })
      .def_property_readonly("html",
                             [](const Document& d) {
                               std::u16string html;
                               {
                                 py::gil_scoped_release release;
                                 std::lock_guard<std::mutex> lock(d.State()->mutex);
                                 const Ref<clsLSSerializer> serializer = MakeRef<clsLSSerializer>();
                                 serializer->Options(FormOf(*d.State()));
                                 html = serializer->WriteToString(d.State()->doc);
                               }
                               return ToPy(html);
                             })
      .def("_write", [](const Document& d, const py::handle& path,
                        const py::handle& encoding) { Write(d.State(), path, encoding); })
      .def("_new_element",
           [](const Document& d, const py::handle& name) {
             // The tag name is read before locking. The new node belongs to this document but has
             // no parent until it is inserted.
             const std::u16string tag = FromPy(name);
             Ref<clsElement> made;
             {
               ShortLock lock(*d.State());
               made = d.State()->doc->CreateElement(tag);
             }
             return WrapOne(d.State(), std::move(made));
           })
      .def("_new_text", [](const Document& d, const py::handle& text) {
        const std::u16string value = FromPy(text);
        Ref<clsElement> made;
        {
          ShortLock lock(*d.State());
          made = d.State()->doc->CreateTextNode(value);
        }
        return WrapOne(d.State(), std::move(made));
      });

  py::class_<Node>(m, "Element")
      .def_property_readonly("name",
                             [](const Node& n) { return ToPy(Locked(n, [](clsElement& e) { return e.NodeName(); })); })
      .def_property_readonly(
          "kind",
          [](const Node& n) { return NodeTypeName(Locked(n, [](clsElement& e) { return e.NodeType(); }), "unknown"); })
      .def_property_readonly("parent",
                             [](const Node& n) {
                               // A parent that is the document node is reported as None, so a
                               // top-level element has no parent here.
                               Ref<clsElement> parent = Locked(n, [](clsElement& e) {
                                 Ref<clsElement> p = e.ParentNode();
                                 return p && p->NodeType() == DOMDocument ? nullptr : p;
                               });
                               return WrapOne(n.State(), std::move(parent));
                             })
      .def("_children",
           [](const Node& n, bool elementsOnly) {
             // The vector of references is built under the lock; only its Python wrappers are made
             // outside it.
             auto out = Locked(n, [&](clsElement& e) { return ChildrenOf(e, elementsOnly); });
             return Wrap(n.State(), std::move(out));
           })
      .def_property(
          "text",
          [](const Node& n) {
            std::u16string text;
            {
              py::gil_scoped_release release;
              std::lock_guard<std::mutex> lock(n.State()->mutex);
              text = n.Element().TextContent();
            }
            return ToPy(text);
          },
          [](const Node& n, const py::handle& value) {
            // The new text is read before locking, so a non-str value raises TypeError without
            // touching the document.
            const std::u16string text = FromPy(value);
            Locked(n, [&](clsElement& e) { e.TextContent(text); });
          })
      .def_property_readonly("html",
                             [](const Node& n) {
                               std::u16string html;
                               {
                                 py::gil_scoped_release release;
                                 std::lock_guard<std::mutex> lock(n.State()->mutex);
                                 html = n.Element().OuterHTML(FormOf(*n.State()));
                               }
                               return ToPy(html);
                             })
      .def_property_readonly("inner_html",
                             [](const Node& n) {
                               std::u16string html;
                               {
                                 py::gil_scoped_release release;
                                 std::lock_guard<std::mutex> lock(n.State()->mutex);
                                 html = n.Element().InnerHTML(FormOf(*n.State()));
                               }
                               return ToPy(html);
                             })
      .def(
          "select", [](const Node& n, const py::handle& css) { return SelectAll(n.State(), n.ElementRef(), css); },
          py::arg("css"))
      .def(
          "select_one", [](const Node& n, const py::handle& css) { return SelectOne(n.State(), n.ElementRef(), css); },
          py::arg("css"))
      .def(
          "select_attr",
          [](const Node& n, const py::handle& css, const py::handle& name) {
            return SelectAttr(n.State(), n.ElementRef(), css, name);
          },
          py::arg("css"), py::arg("name"))
      .def(
          "find_all", [](const Node& n, const py::handle& name) { return FindAll(n.State(), n.ElementRef(), name); },
          py::arg("name"))
      .def(
          "matches",
          [](const Node& n, const py::handle& css) {
            // Compiled outside the lock; matching itself is a short call under ShortLock.
            const Selector selector = Compile(css);
            return Locked(n, [&](clsElement& e) { return e.Matches(selector); });
          },
          py::arg("css"))
      .def(
          "closest",
          [](const Node& n, const py::handle& css) {
            const Selector selector = Compile(css);
            // The search is done by the library's Closest; its result, possibly none, is wrapped
            // after unlocking.
            Ref<clsElement> found = Locked(n, [&](clsElement& e) { return e.Closest(selector); });
            return WrapOne(n.State(), std::move(found));
          },
          py::arg("css"))
      // Attributes, for the mapping brindle.Attributes.
      .def("_attr_items",
           [](const Node& n) {
             // Names and values are copied out under the lock and turned into tuples afterwards.
             // Non-elements and elements without attributes give an empty list, and any item that
             // is not an Attr object is skipped.
             std::vector<std::pair<std::u16string, std::u16string>> items;
             Locked(n, [&](clsElement& e) {
               if (e.NodeType() != DOMElement || !e.HasAttributes()) return;
               for (const Variant& item : e.Attributes()) {
                 const Ref<clsAttr> attr = item.IsObject() ? RefCast<clsAttr>(item.ToObject()) : nullptr;
                 if (attr) items.emplace_back(attr->Name(), attr->Value());
               }
             });
             py::list out(items.size());
             for (size_t i = 0; i < items.size(); ++i)
               out[i] = py::make_tuple(ToPy(items[i].first), ToPy(items[i].second));
             return out;
           })
      .def("_attr_get",
           [](const Node& n, const py::handle& name) -> py::object {
             // found tells an absent attribute (None) from one whose value is empty ("").
             const std::u16string key = FromPy(name);
             bool found = false;
             const std::u16string value = Locked(n, [&](clsElement& e) {
               found = e.NodeType() == DOMElement && e.HasAttribute(Variant(key));
               return found ? e.GetAttribute(key) : std::u16string();
             });
             if (!found) return py::none();
             return ToPy(value);
           })
      .def("_attr_set",
           [](const Node& n, const py::handle& name, const py::handle& value) {
             const std::u16string key = FromPy(name);
             const std::u16string text = FromPy(value);
             Locked(n, [&](clsElement& e) {
               // The TypeError is thrown while the lock is held, and ShortLock's destructor still
               // unlocks.
               if (e.NodeType() != DOMElement) throw py::type_error("only elements have attributes");
               e.SetAttribute(key, text);
             });
           })
      .def("_attr_del",
           [](const Node& n, const py::handle& name) {
             const std::u16string key = FromPy(name);
             // Returns False when there is nothing to delete, either a non-element or a missing
             // name, and True after a removal.
             return Locked(n, [&](clsElement& e) {
               if (e.NodeType() != DOMElement) return false;
               const Ref<clsAttr> attr = e.GetAttributeNode(key);
               if (!attr) return false;
               e.RemoveAttributeNode(attr);
               return true;
             });
           })
      // Edits.
      .def(
          "append",
          [](const Node& n, const py::handle& child) {
            // Whatever AppendChild returns is wrapped. When child is a str, that is the new text
            // node.
            Ref<clsElement> added =
                Locked(n, [&](clsElement& e) { return e.AppendChild(Insertable(n.State(), child)); });
            return WrapOne(n.State(), std::move(added));
          },
          py::arg("child"))
      .def(
          "insert",
          [](const Node& n, Py_ssize_t index, const py::handle& child) {
            // The index counts element children only and follows Python's rules for negative
            // indexes.
            Ref<clsElement> added = Locked(n, [&](clsElement& e) {
              Ref<clsElement> node = Insertable(n.State(), child);
              std::vector<Ref<clsElement>> kids = ChildrenOf(e, true);
              const Py_ssize_t count = static_cast<Py_ssize_t>(kids.size());
              // With three element children: -1 becomes 2, so the node goes before the third one.
              // -5 becomes -2 and is clamped to 0. An index of 3 or more appends. The node goes
              // directly before the chosen element, after any text in front of it.
              if (index < 0) index += count;
              if (index < 0) index = 0;
              if (index >= count) return e.AppendChild(node);
              return e.InsertBefore(node, kids[static_cast<size_t>(index)]);
            });
            return WrapOne(n.State(), std::move(added));
          },
          py::arg("index"), py::arg("child"))
      .def("remove",
           [](const Node& n) {
             // A node without a parent is left as it is. A removed node keeps its view and can be
             // inserted again.
             Locked(n, [](clsElement& e) {
               const Ref<clsElement> parent = e.ParentNode();
               if (parent) parent->RemoveChild(Ref<clsElement>(&e));
             });
           })
      .def(
          "replace",
          [](const Node& n, const py::handle& other) {
            // Insertable runs first, so a wrong type raises TypeError before the missing-parent
            // ValueError is checked.
            Ref<clsElement> added = Locked(n, [&](clsElement& e) -> Ref<clsElement> {
              Ref<clsElement> node = Insertable(n.State(), other);
              const Ref<clsElement> parent = e.ParentNode();
              if (!parent) throw py::value_error("the node has no parent");
              parent->ReplaceChild(node, Ref<clsElement>(&e));
              return node;
            });
            return WrapOne(n.State(), std::move(added));
          },
          py::arg("new"))
      .def("__eq__",
           [](const Node& n, const py::handle& other) {
             // Anything that is not an Element compares unequal, as do views of different
             // documents. Otherwise two views are equal when the library reports them as the same
             // node.
             if (!py::isinstance<Node>(other)) return false;
             const Node& o = other.cast<const Node&>();
             if (o.State() != n.State()) return false;
             return Locked(n, [&](clsElement& e) { return e.IsSameNode(o.ElementRef()); });
           })
      .def("__hash__",
           [](const Node& n) {
             // The hash combines the document's address with the node's index within it.
             return py::hash(py::make_tuple(reinterpret_cast<uintptr_t>(n.State().get()), n.Element().NodeIndex()));
           })
      .def("__repr__", [](const Node& n) {
        // An element shows as <Element name>. Other node kinds also show the kind's name from
        // NodeTypeName, which falls back to "unknown".
        const auto [kind, name] = Locked(n, [](clsElement& e) { return std::pair(e.NodeType(), e.NodeName()); });
        if (kind == DOMElement) return py::str("<Element {}>").format(ToPy(name));
        return py::str("<Element {} {}>").format(NodeTypeName(kind, "unknown"), ToPy(name));
      });

  // A new DocState is made for each call, so every parse gives an independent document with its
  // own lock.
  m.def("_parse", [](const py::handle& data, bool html5, const py::handle& encoding) {
    return Document(ParseData(data, html5, LabelOf(encoding)));
  });
  // The path is decoded and the label checked while the interpreter lock is held; only the read
  // and parse run without it.
  m.def("_parse_file", [](const py::handle& path, bool html5, const py::handle& encoding) {
    return Document(ParseFile(PathOf(path), html5, LabelOf(encoding)));
  });
  m.attr("version") = BRINDLE_VERSION_STRING;
}
