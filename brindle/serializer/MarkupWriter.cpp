#include <brindle/serializer/MarkupWriter.h>

#include <brindle/parser/EntityTable.h>
#include <brindle/platform/Enumerations.h>

#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace brindle {

namespace {

// The ASCII units that markup reserves.
constexpr bool IsReserved(char16_t c) noexcept { return c == u'<' || c == u'>' || c == u'&' || c == u'"' || c == u'\''; }

constexpr bool NeedsEscape(char16_t c) noexcept { return c < 128 ? IsReserved(c) : c < 32768; }

// The first position at or after `i` whose unit needs escaping; n when none does.
size_t FindEscape(const char16_t* u, size_t i, size_t n) noexcept {
#if defined(__SSE2__)
  const __m128i lt = _mm_set1_epi16(u'<'), gt = _mm_set1_epi16(u'>'), amp = _mm_set1_epi16(u'&');
  const __m128i quot = _mm_set1_epi16(u'"'), apos = _mm_set1_epi16(u'\''), high = _mm_set1_epi16(127);
  while (i + 8 <= n) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u + i));
    // As signed 16-bit values, the units from 128 to 32767 are exactly those greater than 127.
    __m128i hit = _mm_cmpgt_epi16(v, high);
    hit = _mm_or_si128(hit, _mm_or_si128(_mm_cmpeq_epi16(v, lt), _mm_cmpeq_epi16(v, gt)));
    hit = _mm_or_si128(hit, _mm_or_si128(_mm_cmpeq_epi16(v, amp), _mm_or_si128(_mm_cmpeq_epi16(v, quot), _mm_cmpeq_epi16(v, apos))));
    const int mask = _mm_movemask_epi8(hit);
    if (mask) return i + (static_cast<unsigned>(__builtin_ctz(static_cast<unsigned>(mask))) >> 1);
    i += 8;
  }
#endif
  while (i < n && !NeedsEscape(u[i])) ++i;
  return i;
}

void AppendLiteral(std::u16string& out, std::u16string_view s) { out.append(s); }

}  // namespace

bool MarkupWriter::IsLettersOnly(const AttributeRecord& entry) noexcept {
  for (char16_t c : entry.Name.View())
    if (!((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'))) return false;
  return true;
}

void MarkupWriter::WriteReference(char16_t c, std::u16string& out) const {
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
  char16_t quote = u'"';
  if (quoted) {
    if (text.find(u'"') != std::u16string_view::npos && text.find(u'\'') == std::u16string_view::npos) quote = u'\'';
    out.push_back(quote);
  }
  const char16_t* u = text.data();
  const size_t n = text.size();
  size_t start = 0;
  for (size_t i = FindEscape(u, 0, n); i < n; i = FindEscape(u, start, n)) {
    if (i > start) out.append(u + start, i - start);
    WriteReference(u[i], out);
    start = i + 1;
  }
  if (start < n) out.append(u + start, n - start);
  if (quoted) out.push_back(quote);
}

void MarkupWriter::WriteAttributes(const NodeRecord& r, std::u16string& out) const {
  for (const AttributeRecord& a : r.Attributes()) {
    out.push_back(u' ');
    EscapeText(a.Name.View(), out, !IsLettersOnly(a));
    if (!a.Value.Empty()) {
      out.push_back(u'=');
      EscapeText(a.Value.View(), out, true);
    }
  }
}

size_t MarkupWriter::EstimateSize(int32_t index) const noexcept {
  const NodeRecord* r = nodes_.Find(index);
  if (!r || r->ParentIndex >= 0) return 0;  // a subtree: let the string grow
  // A whole document: its markup is about as long as the text it holds plus a few units per node.
  return nodes_.Arena().Footprint() / 2 + static_cast<size_t>(nodes_.ElementCount() + 1) * 8;
}

void MarkupWriter::WriteNode(int32_t index, std::u16string& out) const {
  // One frame per node whose children are being written: where the walk is in its child list and what closes it.
  struct Frame {
    int32_t Node;
    int32_t Next;
    std::u16string_view Close;
    bool CloseWithName;
  };
  std::vector<Frame> stack;
  const size_t maxDepth = static_cast<size_t>(nodes_.ElementCount()) + 1;  // deeper only through a cycle
  int32_t x = index;
  for (;;) {
    if (const NodeRecord* r = nodes_.Find(x)) {
      const bool open = r->ChildCount() > 0 && stack.size() < maxDepth;
      switch (r->NodeType) {
        case DOMElement:
        case DOMProcessingInstruction:
        case DOMDocumentType:
          AppendLiteral(out, r->NodeType == DOMElement ? u"<" : r->NodeType == DOMProcessingInstruction ? u"<?" : u"<!DOCTYPE ");
          AppendLiteral(out, r->Name.View());
          WriteAttributes(*r, out);
          if (open) {
            out.push_back(u'>');
            stack.push_back(Frame{x, 0, r->NodeType == DOMElement ? u"</" : u"", r->NodeType == DOMElement});
          } else {
            AppendLiteral(out, r->NodeType == DOMElement ? u" />" : r->NodeType == DOMProcessingInstruction ? u"?>" : u">");
          }
          break;
        case DOMText:
        case DOMDocument:
        case DOMCDataSection:
        case DOMComment: {
          const std::u16string_view close = r->NodeType == DOMCDataSection ? u"]]>" : r->NodeType == DOMComment ? u"-->" : u"";
          if (r->NodeType == DOMCDataSection) AppendLiteral(out, u"<![CDATA[");
          if (r->NodeType == DOMComment) AppendLiteral(out, u"<!--");
          if (open) {
            stack.push_back(Frame{x, 0, close, false});
          } else {
            EscapeText(r->Value.View(), out, false);
            AppendLiteral(out, close);
          }
          break;
        }
        case DOMEntityReference:
          out.push_back(u'&');
          AppendLiteral(out, r->Name.View());
          out.push_back(u';');
          break;
        default:
          break;  // attributes, entities, notations and unknown kinds write nothing
      }
    }
    // Next: the following child of the innermost open node, closing the nodes whose children are all written.
    x = -1;
    while (!stack.empty()) {
      Frame& f = stack.back();
      const auto children = nodes_[f.Node].Children();
      if (f.Next < static_cast<int32_t>(children.size())) {
        x = children[static_cast<size_t>(f.Next++)];
        break;
      }
      AppendLiteral(out, f.Close);
      if (f.CloseWithName) {
        AppendLiteral(out, nodes_[f.Node].Name.View());
        out.push_back(u'>');
      }
      stack.pop_back();
    }
    if (x < 0) return;
  }
}

}  // namespace brindle
