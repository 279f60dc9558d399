#include <brindle/serializer/MarkupWriter.h>

#include <brindle/object/Enumerations.h>
#include <brindle/parser/EntityTable.h>
#include <brindle/parser/MarkupScanner.h>
#include <brindle/table/TreeWalk.h>
#include <brindle/text/TextCompare.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace brindle {

namespace {

// The ASCII units that markup reserves.
constexpr bool IsReserved(char16_t c) noexcept {
  return c == u'<' || c == u'>' || c == u'&' || c == u'"' || c == u'\'';
}

// Inside a tag (`inTag`) a carriage return needs a reference too: the reader drops literal ones there.
constexpr bool NeedsEscape(char16_t c, bool inTag) noexcept {
  return c < 128 ? IsReserved(c) || (inTag && c == u'\r') : c < 32768;
}

#if defined(__SSE2__)
// The lanes of eight units that hold a reserved ASCII unit, or a carriage return when `cr` is one (else `cr`
// repeats '<'). NeedsEscape over eight units, less its test of the units from 128 to 32767.
__m128i ReservedLanes(__m128i v, __m128i cr) noexcept {
  const __m128i lt = _mm_set1_epi16(u'<'), gt = _mm_set1_epi16(u'>'), amp = _mm_set1_epi16(u'&');
  const __m128i quot = _mm_set1_epi16(u'"'), apos = _mm_set1_epi16(u'\'');
  __m128i hit = _mm_or_si128(_mm_cmpeq_epi16(v, cr), _mm_cmpeq_epi16(v, lt));
  hit = _mm_or_si128(hit, _mm_or_si128(_mm_cmpeq_epi16(v, gt), _mm_cmpeq_epi16(v, amp)));
  return _mm_or_si128(hit, _mm_or_si128(_mm_cmpeq_epi16(v, quot), _mm_cmpeq_epi16(v, apos)));
}
#endif

// The first position at or after `i` whose unit needs escaping; n when none does.
size_t FindEscape(const char16_t* u, size_t i, size_t n, bool inTag) noexcept {
#if defined(__SSE2__)
  const __m128i high = _mm_set1_epi16(127), cr = _mm_set1_epi16(inTag ? u'\r' : u'<');
  while (i + 8 <= n) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u + i));
    // As signed 16-bit values, the units from 128 to 32767 are exactly those greater than 127.
    const int mask = _mm_movemask_epi8(_mm_or_si128(_mm_cmpgt_epi16(v, high), ReservedLanes(v, cr)));
    if (mask) return i + (static_cast<unsigned>(__builtin_ctz(static_cast<unsigned>(mask))) >> 1);
    i += 8;
  }
#endif
  while (i < n && !NeedsEscape(u[i], inTag)) ++i;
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
  // Appends the units from `i` up to the first that needs escaping (see NeedsEscape) and returns its position;
  // n when there is none.
  size_t CopyPlain(const char16_t* u, size_t i, size_t n, bool inTag) {
    const size_t j = FindEscape(u, i, n, inTag);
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
  [[gnu::always_inline]] size_t CopyPlain(const char16_t* u, size_t i, size_t n, bool inTag) {
    Room(n - i);
    char* w = data_ + used_;
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi16(inTag ? u'\r' : u'<');
    const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF80)), zero = _mm_setzero_si128();
    // True when all eight units of `v` are ASCII that stands as it is.
    const auto plain = [&](__m128i v) {
      const __m128i ascii = _mm_cmpeq_epi16(_mm_and_si128(v, high), zero);
      return _mm_movemask_epi8(_mm_andnot_si128(ReservedLanes(v, cr), ascii)) == 0xFFFF;
    };
    if (!pending_) {
      const size_t first = i;
      for (; i + 8 <= n; i += 8, w += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u + i));
        if (!plain(v)) break;
        _mm_storel_epi64(reinterpret_cast<__m128i*>(w), _mm_packus_epi16(v, v));
      }
      // The last few units, without a loop: the eight that end the stretch when this call copied them from the
      // start (the units already copied are written again, the same), else two fours that overlap.
      const size_t left = n - i;
      if (left > 0 && left < 8) {
        if (n - first >= 8) {
          const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u + n - 8));
          if (plain(v)) {
            _mm_storel_epi64(reinterpret_cast<__m128i*>(w + left - 8), _mm_packus_epi16(v, v));
            used_ = static_cast<size_t>(w + left - data_);
            return n;
          }
        } else if (left >= 4) {
          const __m128i v = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(u + i)),
                                               _mm_loadl_epi64(reinterpret_cast<const __m128i*>(u + n - 4)));
          if (plain(v)) {
            const int32_t bytes = _mm_cvtsi128_si32(_mm_packus_epi16(v, v));
            const int32_t last = _mm_cvtsi128_si32(_mm_srli_si128(_mm_packus_epi16(v, v), 4));
            std::memcpy(w, &bytes, 4);
            std::memcpy(w + left - 4, &last, 4);
            used_ = static_cast<size_t>(w + left - data_);
            return n;
          }
        }
      }
    }
#endif
    for (; i < n; ++i) {
      const char16_t c = u[i];
      if (NeedsEscape(c, inTag)) break;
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
    if (pending_) Put3(0xFFFD);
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
#if defined(__SSE2__)
        const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF80)), zero = _mm_setzero_si128();
        for (; i + 8 <= n; i += 8, w += 8) {
          const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u + i));
          if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(v, high), zero)) != 0xFFFF) break;
          _mm_storel_epi64(reinterpret_cast<__m128i*>(w), _mm_packus_epi16(v, v));
        }
#endif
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
  void Put3(uint32_t cp) {
    Room(3);
    data_[used_++] = static_cast<char>(0xE0 | (cp >> 12));
    data_[used_++] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    data_[used_++] = static_cast<char>(0x80 | (cp & 0x3F));
  }
  void Wide(char16_t c) {
    if (pending_) {
      const uint32_t high = pending_;
      pending_ = 0;
      if (c >= 0xDC00 && c < 0xE000) {
        const uint32_t cp = 0x10000 + ((high - 0xD800) << 10) + (c - 0xDC00u);
        Room(4);
        data_[used_++] = static_cast<char>(0xF0 | (cp >> 18));
        data_[used_++] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        data_[used_++] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        data_[used_++] = static_cast<char>(0x80 | (cp & 0x3F));
        return;
      }
      Put3(0xFFFD);
    }
    if (c < 0x80) {
      Room(1);
      data_[used_++] = static_cast<char>(c);
    } else if (c < 0x800) {
      Room(2);
      data_[used_++] = static_cast<char>(0xC0 | (c >> 6));
      data_[used_++] = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c >= 0xD800 && c < 0xDC00) {
      pending_ = c;
    } else {
      Put3(c >= 0xDC00 && c < 0xE000 ? 0xFFFD : c);
    }
  }

  std::string& s_;
  char* data_ = s_.data();
  size_t used_;
  size_t limit_ = s_.size();  // the string's size, which the bytes written stay within
  char16_t pending_ = 0;      // a high surrogate waiting for its low half
};

// The units a name cannot hold as they are: white space, references, quotes and '>'.
constexpr auto kNameStops = [] {
  std::array<bool, 128> t{};
  for (char16_t c = 0; c < 128; ++c)
    t[c] = MarkupScanner::IsTagSpace(c) || c == u'&' || c == u'"' || c == u'\'' || c == u'>';
  return t;
}();

// True for the elements that never have content, which browsers read without an end tag.
bool IsVoidElement(std::u16string_view name) noexcept {
  static constexpr std::u16string_view kVoid[] = {u"area",  u"base", u"br",   u"col",   u"embed",  u"hr",    u"img",
                                                  u"input", u"link", u"meta", u"param", u"source", u"track", u"wbr"};
  for (std::u16string_view v : kVoid)
    if (EqualsIgnoringCase(name, v)) return true;
  return false;
}

// True when a browser-compatible attribute name must be quoted: it is empty, or holds a unit that would end or
// split it when read back, or starts with a unit that ends the attribute list.
bool NeedsQuotedName(std::u16string_view name) noexcept {
  if (name.empty() || name[0] == u'?') return true;
  for (char16_t c : name)
    if (MarkupScanner::IsTagSpace(c) || c == u'"' || c == u'\'' || c == u'=' || c == u'>' || c == u'/') return true;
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
    plain = name[i] >= 128 || !kNameStops[name[i]];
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
    const bool escape = MarkupScanner::IsTagSpace(c) || c == u'&' || c == u'"' || c == u'\'' || c == u'>' ||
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
    if (browserCompatible_) {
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
  Write(index, sink);
}

void MarkupWriter::WriteNodeUtf8(int32_t index, std::string& out) const {
  Utf8Sink sink(out, EstimateSize(index));
  Write(index, sink);
  sink.Finish();
}

template <class Sink>
void MarkupWriter::Write(int32_t index, Sink& out) const {
  // The names whose end tags are still to be written; counted only once a document type meets an open name.
  std::unordered_map<std::u16string_view, int32_t> openNames;
  bool countingNames = false;
  auto closesWithName = [](int32_t kind) {
    return kind == DOMElement || kind == DOMProcessingInstruction || kind == DOMDocumentType;
  };
  // A document type is read back open, so an end tag of an enclosing node that has its name would close it
  // instead; it gets an end tag of its own then.
  auto closesAnEnclosingName = [&](int32_t node, std::u16string_view name) {
    if (node == index) return false;
    if (!countingNames) {
      // Most document types stand at the top of a page, with no enclosing node that has an end tag: the names
      // are counted only once one does.
      std::vector<int32_t> named;
      AncestorWalk up(nodes_, nodes_[node].ParentIndex);
      for (int32_t a = up.Next(); a >= 0; a = up.Next()) {
        if (closesWithName(nodes_[a].NodeType)) named.push_back(a);
        if (a == index) break;
      }
      if (named.empty()) return false;
      countingNames = true;
      for (int32_t a : named) ++openNames[nodes_[a].Name.View()];
    }
    const auto it = openNames.find(name);
    return it != openNames.end() && it->second > 0;
  };
  auto writeEndTag = [&](std::u16string_view name) {
    out.Literal("</");
    WriteName(name, DOMElement, out);
    out.push_back(u'>');
  };

  SubtreeWalk walk(nodes_, index);
  for (SubtreeWalk::Step step = walk.Next(); step != SubtreeWalk::Step::End; step = walk.Next()) {
    const NodeRecord& r = nodes_[walk.Node()];
    const bool hasChildren = r.ChildCount() > 0;
    if (step == SubtreeWalk::Step::Leave) {
      // Only nodes whose children were walked are left.
      if (closesWithName(r.NodeType)) {
        writeEndTag(r.Name.View());
        if (countingNames) --openNames[r.Name.View()];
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
          if (countingNames) ++openNames[r.Name.View()];
          continue;
        }
        walk.SkipChildren();
        if (r.NodeType == DOMElement) {
          if (browserCompatible_ && !IsVoidElement(r.Name.View())) {
            out.push_back(u'>');
            writeEndTag(r.Name.View());
          } else {
            out.Literal(" />");
          }
        } else if (r.NodeType == DOMProcessingInstruction) {
          out.Literal("?>");
        } else {
          out.push_back(u'>');
          if (closesAnEnclosingName(walk.Node(), r.Name.View())) writeEndTag(r.Name.View());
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

}  // namespace brindle
