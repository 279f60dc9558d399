#include <brindle/serializer/MarkupWriter.h>

#include <brindle/object/Enumerations.h>
#include <brindle/parser/EntityTable.h>
#include <brindle/table/TreeWalk.h>
#include <brindle/text/CharClass.h>
#include <brindle/text/Lanes.h>
#include <brindle/text/TextCompare.h>
#include <brindle/text/Utf8.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace brindle {

namespace {

using chars::NeedsEscape;

// What each form of the writer writes as a reference, one unit at a time (Needs), over eight units (Lanes) and
// over the ASCII units of eight (AsciiLanes: the lanes of the other units may hold anything). `inTag` is true
// in attribute values (and the described form's quoted names).
struct DescribedRule {
  static bool Needs(char16_t c, bool inTag) noexcept { return NeedsEscape(c, inTag); }
  static lanes::Units Lanes(lanes::Units v, bool inTag) noexcept { return chars::EscapeLanes(v, inTag); }
  static lanes::Units AsciiLanes(lanes::Units v, bool inTag) noexcept { return chars::ReservedOrDecoded(v, inTag); }
};
struct Html5Rule {
  static bool Needs(char16_t c, bool inValue) noexcept { return chars::NeedsHtml5Escape(c, inValue); }
  static lanes::Units Lanes(lanes::Units v, bool inValue) noexcept { return chars::Html5EscapeLanes(v, inValue); }
  static lanes::Units AsciiLanes(lanes::Units v, bool inValue) noexcept { return chars::Html5EscapeLanes(v, inValue); }
};

// The first position at or after `i` whose unit needs escaping by `Rule`; n when none does.
template <class Rule>
size_t FindEscape(const char16_t* u, size_t i, size_t n, bool inTag) noexcept {
  for (; i + lanes::kWidth <= n; i += lanes::kWidth)
    if (const uint32_t hit = lanes::Bits(Rule::Lanes(lanes::Load(u + i), inTag)))
      return i + static_cast<size_t>(lanes::FirstLane(hit));
  while (i < n && !Rule::Needs(u[i], inTag)) ++i;
  return i;
}

// The writer's output as 16-bit text.
class UnitSink {
 public:
  explicit UnitSink(std::u16string& s) noexcept : s_(s) {}
  void push_back(char16_t c) { s_.push_back(c); }
  void append(const char16_t* u, size_t n) { s_.append(u, n); }
  void append(std::u16string_view v) { s_.append(v); }
  // Appends an ASCII text given both as bytes and as units.
  void AppendAscii(const char*, std::u16string_view units) { s_.append(units); }
  // Appends markup's own punctuation, ASCII.
  void Literal(std::string_view ascii) {
    for (char c : ascii) s_.push_back(static_cast<char16_t>(c));
  }
  size_t size() const noexcept { return s_.size(); }
  void SetAscii(size_t at, char16_t c) noexcept { s_[at] = c; }
  void Finish() noexcept {}
  // Appends the units from `i` up to the first that needs escaping by `Rule` (by default what NeedsEscape says)
  // and returns its position; n when there is none.
  template <class Rule = DescribedRule>
  size_t CopyPlain(const char16_t* u, size_t i, size_t n, bool inTag) {
    const size_t j = FindEscape<Rule>(u, i, n, inTag);
    s_.append(u + i, j - i);
    return j;
  }

 private:
  std::u16string& s_;
};

// The writer's output as UTF-8, byte for byte what TextToBytes makes of the 16-bit text: a surrogate pair is one
// four-byte character even when its halves come in separate appends, an unpaired surrogate is U+FFFD. The
// string is kept at a size ahead of what is written, so ASCII goes in without a check per byte; Finish cuts it.
class Utf8Sink {
 public:
  Utf8Sink(std::string& s, size_t expected) : s_(s), used_(s.size()) { Room(expected); }
  void push_back(char16_t c) {
    if (c < 128 && !pending_) {
      Room(1);
      data_[used_] = static_cast<char>(c);
      ++used_;
    } else {
      Wide(c);
    }
  }
  void append(std::u16string_view v) { append(v.data(), v.size()); }
  // `bytes` has room for kAsciiRoom bytes, which are copied whole (a copy of fixed size needs no call).
  static constexpr size_t kAsciiRoom = 20;
  void AppendAscii(const char* bytes, std::u16string_view units) {
    if (pending_) return append(units);
    Room(kAsciiRoom);
    std::memcpy(data_ + used_, bytes, kAsciiRoom);
    used_ += units.size();
  }
  void Literal(std::string_view ascii) {
    if (pending_) {
      for (char c : ascii) push_back(static_cast<char16_t>(c));
      return;
    }
    Room(ascii.size());
    std::memcpy(data_ + used_, ascii.data(), ascii.size());
    used_ += ascii.size();
  }
  void append(const char16_t* u, size_t n) {
    // Names and the tags' punctuation: a few ASCII units, copied one by one.
    if (n <= 16 && !pending_ && limit_ - used_ >= n) {
      char* const w = data_ + used_;  // a local pointer: stores through it could otherwise change the members
      size_t i = 0;
      for (; i < n && u[i] < 128; ++i) w[i] = static_cast<char>(u[i]);
      used_ += i;
      if (i < n) AppendAny(u + i, n - i);
      return;
    }
    AppendAny(u, n);
  }
  // As the 16-bit sink's, in one pass: each unit is looked at once, for escaping and for its UTF-8 form. Inline:
  // most texts are short, and a call would cost as much as copying them.
  template <class Rule = DescribedRule>
  [[gnu::always_inline]] size_t CopyPlain(const char16_t* u, size_t i, size_t n, bool inTag) {
    Room(n - i);
    char* w = data_ + used_;
    // True when all eight units of `v` are ASCII that stands as it is.
    const auto plain = [inTag](lanes::Units v) {
      return lanes::Bits(lanes::AndNot(Rule::AsciiLanes(v, inTag), lanes::Ascii(v))) == lanes::kAllLanes;
    };
    if (!pending_) {
      const size_t first = i;
      for (; i + 8 <= n; i += 8, w += 8) {
        const lanes::Units v = lanes::Load(u + i);
        if (!plain(v)) break;
        lanes::StoreNarrow(w, v);
      }
      // The last few units, without a loop: the eight that end the stretch when this call copied them from the
      // start (the units already copied are written again, the same), else two fours that overlap.
      const size_t left = n - i;
      if (left > 0 && left < 8) {
        if (n - first >= 8) {
          const lanes::Units v = lanes::Load(u + n - 8);
          if (plain(v)) {
            lanes::StoreNarrow(w + left - 8, v);
            used_ = static_cast<size_t>(w + left - data_);
            return n;
          }
        } else if (left >= 4) {
          const lanes::Units v = lanes::LoadHalves(u + i, u + n - 4);
          if (plain(v)) {
            lanes::StoreNarrowHalf(w, v, false);
            lanes::StoreNarrowHalf(w + left - 4, v, true);
            used_ = static_cast<size_t>(w + left - data_);
            return n;
          }
        }
      }
    }
    for (; i < n; ++i) {
      const char16_t c = u[i];
      if (Rule::Needs(c, inTag)) break;
      if (c < 128 && !pending_) {
        *w++ = static_cast<char>(c);
        continue;
      }
      used_ = static_cast<size_t>(w - data_);
      Wide(c);
      Room(n - i);
      w = data_ + used_;
    }
    used_ = static_cast<size_t>(w - data_);
    return i;
  }
  size_t size() const noexcept { return used_; }
  void SetAscii(size_t at, char16_t c) noexcept { data_[at] = static_cast<char>(c); }
  void Finish() {
    if (pending_) Put(0xFFFD);
    pending_ = 0;
    s_.resize(used_);
  }

 private:
  void AppendAny(const char16_t* u, size_t n) {
    size_t i = 0;
    while (i < n) {
      if (!pending_) {
        Room(n - i);  // one byte per ASCII unit
        char* w = data_ + used_;
        for (; i + 8 <= n; i += 8, w += 8) {
          const lanes::Units v = lanes::Load(u + i);
          if (lanes::Bits(lanes::Ascii(v)) != lanes::kAllLanes) break;
          lanes::StoreNarrow(w, v);
        }
        for (; i < n && u[i] < 128; ++i) *w++ = static_cast<char>(u[i]);
        used_ = static_cast<size_t>(w - data_);
        if (i == n) break;
      }
      Wide(u[i++]);
    }
  }
  void Room(size_t bytes) {
    if (limit_ - used_ < bytes) Grow(bytes);
  }
  [[gnu::noinline]] void Grow(size_t bytes) {
    s_.resize(std::max(s_.size() * 2, used_ + bytes + 64));
    data_ = s_.data();
    limit_ = s_.size();
  }
  void Put(uint32_t cp) {
    Room(4);
    used_ = static_cast<size_t>(utf8::Put(data_ + used_, cp) - data_);
  }
  void Wide(char16_t c) {
    if (pending_) {
      const uint32_t high = pending_;
      pending_ = 0;
      if (utf8::IsLowSurrogate(c)) return Put(utf8::Combine(high, c));
      Put(0xFFFD);
    }
    if (utf8::IsHighSurrogate(c)) {
      pending_ = c;
    } else {
      Put(utf8::IsSurrogate(c) ? 0xFFFD : c);
    }
  }

  std::string& s_;
  char* data_ = s_.data();
  size_t used_;
  size_t limit_ = s_.size();  // the string's size, which the bytes written stay within
  char16_t pending_ = 0;      // a high surrogate waiting for its low half
};

// True for the elements that never have content, which browsers read without an end tag.
bool IsVoidElement(std::u16string_view name) noexcept {
  static constexpr std::u16string_view kVoid[] = {u"area",  u"base", u"br",   u"col",   u"embed",  u"hr",    u"img",
                                                  u"input", u"link", u"meta", u"param", u"source", u"track", u"wbr"};
  for (std::u16string_view v : kVoid)
    if (EqualsIgnoringCase(name, v)) return true;
  return false;
}

// True for the elements the HTML5 form writes without end tag and without content (in the HTML namespace).
bool IsHtml5Void(std::u16string_view name) noexcept {
  if (name.size() < 2 || name.size() > 7) return false;
  static constexpr std::u16string_view kVoid[] = {u"area",  u"base",  u"basefont", u"bgsound", u"br",    u"col",
                                                  u"embed", u"frame", u"hr",       u"img",     u"input", u"keygen",
                                                  u"link",  u"meta",  u"param",    u"source",  u"track", u"wbr"};
  for (std::u16string_view v : kVoid)
    if (v.size() == name.size() && EqualsIgnoringCase(name, v)) return true;
  return false;
}

// True for the elements (in the HTML namespace) whose text the HTML5 form writes as it stands: their content is
// read back as raw text. <noscript> is not among them: the HTML5 reader runs without scripting, which reads its
// content as markup.
bool IsRawTextParent(std::u16string_view name) noexcept {
  if (name.size() < 3 || name.size() > 9) return false;
  static constexpr std::u16string_view kRaw[] = {u"style",   u"script",   u"xmp",      u"iframe",
                                                 u"noembed", u"noframes", u"plaintext"};
  for (std::u16string_view v : kRaw)
    if (v.size() == name.size() && EqualsIgnoringCase(name, v)) return true;
  return false;
}

// The node type of the record that holds a template element's contents (a document fragment).
constexpr int32_t kDocumentFragment = 11;

// True when a browser-compatible attribute name must be quoted: it is empty, or holds a unit that would end or
// split it when read back, or starts with a unit that ends the attribute list.
bool NeedsQuotedName(std::u16string_view name) noexcept {
  if (name.empty() || name[0] == u'?') return true;
  for (char16_t c : name)
    if (chars::IsTagStop(c) || c == u'/') return true;
  return false;
}

}  // namespace

bool MarkupWriter::IsLettersOnly(const AttributeRecord& entry) noexcept {
  for (char16_t c : entry.Name.View())
    if (!((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'))) return false;
  return true;
}

template <class Sink>
void MarkupWriter::WriteReference(char16_t c, Sink& out) const {
  const int32_t entry = entities_ ? entities_->EntityIndex(c) : -1;
  if (entry >= 0) {
    out.push_back(u'&');
    const std::u16string& name = entities_->EntityEntries()[static_cast<size_t>(entry)].Name;
    out.append(name);
    out.push_back(u';');
    return;
  }
  char16_t digits[8];
  int n = 0;
  unsigned v = c;
  do {
    digits[n++] = static_cast<char16_t>(u'0' + v % 10);
    v /= 10;
  } while (v);
  out.push_back(u'&');
  out.push_back(u'#');
  while (n) out.push_back(digits[--n]);
  out.push_back(u';');
}

void MarkupWriter::EscapeText(std::u16string_view text, std::u16string& out, bool quoted) const {
  UnitSink sink(out);
  Escape(text, sink, quoted);
}

template <class Sink>
void MarkupWriter::Escape(std::u16string_view text, Sink& out, bool quoted) const {
  // Both quotes are written as references, so the delimiter is settled after the one pass: the apostrophe when
  // the text holds a quotation mark and no apostrophe, else the quotation mark.
  size_t open = 0;
  if (quoted) {
    out.push_back(u'"');
    open = out.size() - 1;
  }
  bool sawDouble = false, sawSingle = false;
  const char16_t* u = text.data();
  const size_t n = text.size();
  for (size_t i = out.CopyPlain(u, 0, n, quoted); i < n; i = out.CopyPlain(u, i + 1, n, quoted)) {
    sawDouble |= u[i] == u'"';
    sawSingle |= u[i] == u'\'';
    WriteReference(u[i], out);
  }
  if (!quoted) return;
  const char16_t quote = sawDouble && !sawSingle ? u'\'' : u'"';
  out.SetAscii(open, quote);
  out.push_back(quote);
}

template <class Sink>
void MarkupWriter::WriteName(std::u16string_view name, int32_t nodeType, Sink& out) const {
  // Names are written as stored, but for the units that would end, split or change the name when it is read
  // back (names are decoded on reading): white space, references, quotes, '>', a first unit that would make an
  // element a declaration, an instruction or an end tag, and a last unit that would complete the tag.
  const size_t n = name.size();
  const char16_t closer = nodeType == DOMElement ? u'/' : nodeType == DOMProcessingInstruction ? u'?' : u'\0';
  const bool hasCloser = closer != u'\0';
  static_assert(sizeof(NameMemo::Ascii) == Utf8Sink::kAsciiRoom, "the sink copies a memo's bytes whole");
  NameMemo* memo = nullptr;
  if (n > 0 && n <= sizeof(NameMemo::Ascii)) {
    memo = &names_[(reinterpret_cast<uintptr_t>(name.data()) >> 3) % kNameMemos];
    if (memo->Units == name.data() && memo->Length == n && memo->NodeType == nodeType) {
      if (memo->Plain) {
        out.AppendAscii(memo->Ascii, name);
        return;
      }
      memo = nullptr;  // known to need references
    }
  }
  // Nearly every name is plain: one look at each unit, then one append.
  bool plain = n == 0 || (!(hasCloser && name[n - 1] == closer) &&
                          !(nodeType == DOMElement && (name[0] == u'!' || name[0] == u'?' || name[0] == u'/')));
  bool ascii = true;
  for (size_t i = 0; plain && i < n; ++i) {
    plain = !chars::IsNameStop(name[i]);
    ascii &= name[i] < 128;
  }
  if (memo && (ascii || !plain)) {
    *memo = NameMemo{name.data(), static_cast<uint16_t>(n), static_cast<int8_t>(nodeType), plain && ascii, {}};
    if (memo->Plain)
      for (size_t i = 0; i < n; ++i) memo->Ascii[i] = static_cast<char>(name[i]);
  }
  if (plain) {
    out.append(name);
    return;
  }
  size_t start = 0;
  for (size_t i = 0; i < n; ++i) {
    const char16_t c = name[i];
    const bool escape = chars::IsNameStop(c) ||
                        (i == 0 && nodeType == DOMElement && (c == u'!' || c == u'?' || c == u'/')) ||
                        (hasCloser && i + 1 == n && c == closer);
    if (!escape) continue;
    out.append(name.data() + start, i - start);
    WriteReference(c, out);
    start = i + 1;
  }
  out.append(name.data() + start, n - start);
}

template <class Sink>
void MarkupWriter::WriteAttributes(const NodeRecord& r, Sink& out) const {
  for (const AttributeRecord& a : r.Attributes()) {
    out.push_back(u' ');
    const std::u16string_view name = a.Name.View();
    if (form_ == MarkupForm::Browser) {
      if (NeedsQuotedName(name)) {
        Escape(name, out, true);
      } else {
        WriteName(name, DOMAttribute, out);  // bare: of its units only a '&' would change on reading back
      }
    } else {
      // An empty name alone would be written as nothing at all, so it takes quotes then.
      Escape(name, out, !IsLettersOnly(a) || (name.empty() && a.Value.Empty()));
    }
    if (!a.Value.Empty()) {
      out.push_back(u'=');
      Escape(a.Value.View(), out, true);
    }
  }
}

template <class Sink>
void MarkupWriter::WriteRaw(std::u16string_view text, std::u16string_view end, Sink& out) const {
  // Comments and CDATA sections are read back raw, so they are written as stored; only an occurrence of their
  // own end has its '>' written as a reference, so that the markup cannot end early.
  size_t start = 0;
  for (size_t at = text.find(end); at != std::u16string_view::npos; at = text.find(end, at + 1)) {
    const size_t gt = at + end.size() - 1;
    out.append(text.data() + start, gt - start);
    WriteReference(u'>', out);
    start = gt + 1;
  }
  out.append(text.data() + start, text.size() - start);
}

bool MarkupWriter::WritesContent(const NodeRecord& r) const noexcept {
  // A node whose children all write nothing (entities, notations, attributes, empty texts) is written in its
  // short form, as it reads back without them.
  for (int32_t c : r.Children()) {
    const NodeRecord* child = nodes_.Find(c);
    if (!child) continue;
    switch (child->NodeType) {
      case DOMElement:
      case DOMProcessingInstruction:
      case DOMDocumentType:
      case DOMCDataSection:
      case DOMComment:
      case DOMEntityReference: return true;
      case DOMText:
      case DOMDocument:
        if (!child->Value.Empty() || child->ChildCount() > 0) return true;
        break;
      default: break;
    }
  }
  return false;
}

size_t MarkupWriter::EstimateSize(int32_t index) const noexcept {
  const NodeRecord* r = nodes_.Find(index);
  if (!r || r->ParentIndex >= 0 || r->NodeType != DOMDocument) return 0;  // a subtree: let the string grow
  // A whole document: its markup is about as long as the text it holds plus a few units per node.
  return nodes_.Arena().Footprint() / 2 + static_cast<size_t>(nodes_.ElementCount() + 1) * 8;
}

void MarkupWriter::WriteNode(int32_t index, std::u16string& out) const {
  UnitSink sink(out);
  if (form_ == MarkupForm::Html5) {
    WriteHtml5(index, sink);
  } else {
    Write(index, sink);
  }
}

void MarkupWriter::WriteNodeUtf8(int32_t index, std::string& out) const {
  Utf8Sink sink(out, EstimateSize(index));
  if (form_ == MarkupForm::Html5) {
    WriteHtml5(index, sink);
  } else {
    Write(index, sink);
  }
  sink.Finish();
}

namespace {

bool ClosesWithName(int32_t kind) noexcept {
  return kind == DOMElement || kind == DOMProcessingInstruction || kind == DOMDocumentType;
}

// A document type is read back open, so an end tag of an enclosing node that has its name would close it instead;
// it gets an end tag of its own then. This counts the names of the open nodes that are closed by an end tag of
// their name, but only from the first document type that has such a node around it: most stand at the top of a
// page, with none.
class EnclosingNames {
 public:
  EnclosingNames(const NodeTable& nodes, int32_t top) noexcept : nodes_(nodes), top_(top) {}
  void Opened(const NodeRecord& r) {
    if (counting_) ++open_[r.Name.View()];
  }
  void Closed(const NodeRecord& r) {
    if (counting_) --open_[r.Name.View()];
  }
  // True when a node enclosing document type `node` (within the subtree being written) has `name`.
  [[gnu::noinline]] bool Has(int32_t node, std::u16string_view name) {
    if (node == top_) return false;
    if (!counting_) {
      std::vector<int32_t> named;
      AncestorWalk up(nodes_, nodes_[node].ParentIndex);
      for (int32_t a = up.Next(); a >= 0; a = up.Next()) {
        if (ClosesWithName(nodes_[a].NodeType)) named.push_back(a);
        if (a == top_) break;
      }
      if (named.empty()) return false;
      counting_ = true;
      for (int32_t a : named) ++open_[nodes_[a].Name.View()];
    }
    const auto it = open_.find(name);
    return it != open_.end() && it->second > 0;
  }

 private:
  const NodeTable& nodes_;
  const int32_t top_;
  bool counting_ = false;
  std::unordered_map<std::u16string_view, int32_t> open_;
};

}  // namespace

template <class Sink>
[[gnu::always_inline]] inline void MarkupWriter::WriteEndTag(std::u16string_view name, Sink& out) const {
  out.Literal("</");
  WriteName(name, DOMElement, out);
  out.push_back(u'>');
}

template <class Sink>
[[gnu::always_inline]] inline void MarkupWriter::WriteShortEnd(const NodeRecord& r, Sink& out) const {
  if (r.NodeType == DOMProcessingInstruction) {
    out.Literal("?>");
  } else if (form_ == MarkupForm::Browser && !IsVoidElement(r.Name.View())) {
    out.push_back(u'>');
    WriteEndTag(r.Name.View(), out);
  } else {
    out.Literal(" />");
  }
}

template <class Sink>
void MarkupWriter::Write(int32_t index, Sink& out) const {
  EnclosingNames enclosing(nodes_, index);
  SubtreeWalk walk(nodes_, index);
  for (SubtreeWalk::Step step = walk.Next(); step != SubtreeWalk::Step::End; step = walk.Next()) {
    const NodeRecord& r = nodes_[walk.Node()];
    const bool hasChildren = r.ChildCount() > 0;
    if (step == SubtreeWalk::Step::Leave) {
      // Only nodes whose children were walked are left.
      if (ClosesWithName(r.NodeType)) {
        WriteEndTag(r.Name.View(), out);
        enclosing.Closed(r);
      } else if (r.NodeType == DOMCDataSection) {
        out.Literal("]]>");
      } else if (r.NodeType == DOMComment) {
        out.Literal("-->");
      }
      continue;
    }
    switch (r.NodeType) {
      case DOMElement:
      case DOMProcessingInstruction:
      case DOMDocumentType:
        out.Literal(r.NodeType == DOMElement ? "<" : r.NodeType == DOMProcessingInstruction ? "<?" : "<!DOCTYPE ");
        WriteName(r.Name.View(), r.NodeType, out);
        WriteAttributes(r, out);
        if (hasChildren && WritesContent(r)) {
          // An instruction or declaration that holds nodes is read back holding them only when an end tag of
          // its name closes it, so every node with children gets one.
          out.push_back(u'>');
          enclosing.Opened(r);
          continue;
        }
        walk.SkipChildren();
        if (r.NodeType == DOMDocumentType) {
          out.push_back(u'>');
          if (enclosing.Has(walk.Node(), r.Name.View())) WriteEndTag(r.Name.View(), out);
        } else {
          WriteShortEnd(r, out);
        }
        break;
      case DOMText:
      case DOMDocument:
        if (hasChildren) continue;  // the content is the children
        walk.SkipChildren();
        Escape(r.Value.View(), out, false);
        break;
      case DOMCDataSection:
      case DOMComment: {
        const bool cdata = r.NodeType == DOMCDataSection;
        out.Literal(cdata ? "<![CDATA[" : "<!--");
        if (hasChildren) continue;
        walk.SkipChildren();
        WriteRaw(r.Value.View(), cdata ? u"]]>" : u"-->", out);
        out.Literal(cdata ? "]]>" : "-->");
        break;
      }
      case DOMEntityReference:
        walk.SkipChildren();
        out.push_back(u'&');
        out.append(r.Name.View());
        out.push_back(u';');
        break;
      default:
        walk.SkipChildren();  // attributes, entities, notations and unknown kinds write nothing
        break;
    }
  }
}

template <class Sink>
void MarkupWriter::EscapeHtml5(std::u16string_view text, Sink& out, bool inValue) const {
  const char16_t* u = text.data();
  const size_t n = text.size();
  for (size_t i = out.template CopyPlain<Html5Rule>(u, 0, n, inValue); i < n;
       i = out.template CopyPlain<Html5Rule>(u, i + 1, n, inValue)) {
    switch (u[i]) {
      case u'&': out.Literal("&amp;"); break;
      case u'<': out.Literal("&lt;"); break;
      case u'>': out.Literal("&gt;"); break;
      case u'"': out.Literal("&quot;"); break;
      default: out.Literal("&nbsp;"); break;
    }
  }
}

template <class Sink>
void MarkupWriter::WriteHtml5(int32_t index, Sink& out) const {
  // One walk over the tree, and one more for the contents of each template being written: they hang beside the
  // tree, so the walk of the tree never enters them. Each template's end tag is written when its walk ends.
  const uint32_t mark = nodes_.NewWalkMark();
  std::vector<SubtreeWalk> walks;
  std::vector<int32_t> templates;  // the template element of each walk after the first
  walks.emplace_back(nodes_, index, mark);
  while (!walks.empty()) {
    SubtreeWalk& walk = walks.back();
    const SubtreeWalk::Step step = walk.Next();
    if (step == SubtreeWalk::Step::End) {
      walks.pop_back();
      if (!templates.empty()) {
        out.Literal("</");
        out.append(nodes_[templates.back()].Name.View());
        out.push_back(u'>');
        templates.pop_back();
      }
      continue;
    }
    const int32_t node = walk.Node();
    const NodeRecord& r = nodes_[node];
    if (step == SubtreeWalk::Step::Leave) {
      if (r.NodeType == DOMElement) {
        out.Literal("</");
        out.append(r.Name.View());
        out.push_back(u'>');
      }
      continue;
    }
    switch (r.NodeType) {
      case DOMElement: {
        const std::u16string_view name = r.Name.View();
        out.push_back(u'<');
        out.append(name);
        for (const AttributeRecord& a : r.Attributes()) {
          // A foreign attribute's name holds its prefix ("xlink:href", "xmlns"), which is how it is written.
          out.push_back(u' ');
          out.append(a.Name.View());
          out.Literal("=\"");
          EscapeHtml5(a.Value.View(), out, true);
          out.push_back(u'"');
        }
        out.push_back(u'>');
        const bool html = r.Namespace == static_cast<uint8_t>(ElementNamespace::Html);
        if (html && IsHtml5Void(name)) {
          walk.SkipChildren();  // nor end tag, nor content
          break;
        }
        if (html && name.size() == 8 && EqualsIgnoringCase(name, u"template")) {
          const int32_t content = nodes_.TemplateContent(node);
          if (content >= 0) {
            walk.SkipChildren();
            templates.push_back(node);
            walks.emplace_back(nodes_, content, mark);  // `walk` is not used after this
            continue;
          }
        }
        break;  // the children are walked, and the end tag written on leaving
      }
      case DOMText:
      case DOMCDataSection: {
        walk.SkipChildren();
        const NodeRecord* parent = nodes_.Find(r.ParentIndex);
        if (parent && parent->NodeType == DOMElement &&
            parent->Namespace == static_cast<uint8_t>(ElementNamespace::Html) && IsRawTextParent(parent->Name.View())) {
          out.append(r.Value.View());
        } else {
          EscapeHtml5(r.Value.View(), out, false);
        }
        break;
      }
      case DOMComment:
        walk.SkipChildren();
        out.Literal("<!--");
        out.append(r.Value.View());
        out.Literal("-->");
        break;
      case DOMProcessingInstruction:
        walk.SkipChildren();
        out.Literal("<?");
        out.append(r.Name.View());
        out.push_back(u' ');
        out.append(r.Value.View());
        out.push_back(u'>');
        break;
      case DOMDocumentType:
        walk.SkipChildren();
        out.Literal("<!DOCTYPE ");
        out.append(r.Name.View());
        out.push_back(u'>');
        break;
      case DOMEntityReference:
        walk.SkipChildren();
        out.push_back(u'&');
        out.append(r.Name.View());
        out.push_back(u';');
        break;
      case DOMDocument:
      case kDocumentFragment: break;  // the content is the children
      default:
        walk.SkipChildren();  // attributes, entities, notations and unknown kinds write nothing
        break;
    }
  }
}

}  // namespace brindle
