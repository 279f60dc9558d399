#include <brindle/serializer/MarkupWriter.h>

#include <brindle/serializer/MarkupSinks.h>

#include <brindle/parser/EntityTable.h>
#include <brindle/table/NodeType.h>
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

using namespace markup;

namespace {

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
  // Quoted text writes its carriage returns as references already.
  if (forHtml5_ && !quoted && text.find(u'\r') != std::u16string_view::npos) {
    WithCarriageReturns(text, out, [&](std::u16string_view part) {
      if (form_ == MarkupForm::Browser) return EscapeBy<BrowserRule, false>(part, out);
      EscapeBy<DescribedRule, false>(part, out);
    });
    return;
  }
  // Each form and each of quoted and bare has a copy of its own, with its tests settled when it is compiled.
  if (form_ == MarkupForm::Browser) {
    if (quoted) return EscapeBy<BrowserRule, true>(text, out);
    return EscapeBy<BrowserRule, false>(text, out);
  }
  if (quoted) return EscapeBy<DescribedRule, true>(text, out);
  EscapeBy<DescribedRule, false>(text, out);
}

template <class Rule, bool quoted, class Sink>
void MarkupWriter::EscapeBy(std::u16string_view text, Sink& out) const {
  // Both quotes are written as references, so the delimiter is settled after the one pass: the apostrophe when
  // the text holds a quotation mark and no apostrophe, else the quotation mark.
  size_t open = 0;
  if constexpr (quoted) {
    out.push_back(u'"');
    open = out.size() - 1;
  }
  bool sawDouble = false, sawSingle = false;
  const char16_t* u = text.data();
  const size_t n = text.size();
  for (size_t i = out.template CopyPlain<Rule>(u, 0, n, quoted); i < n;
       i = out.template CopyPlain<Rule>(u, i + 1, n, quoted)) {
    sawDouble |= u[i] == u'"';
    sawSingle |= u[i] == u'\'';
    WriteReference(u[i], out);
  }
  if constexpr (!quoted) return;
  const char16_t quote = sawDouble && !sawSingle ? u'\'' : u'"';
  out.SetAscii(open, quote);
  out.push_back(quote);
}

template <class Sink>
void MarkupWriter::WriteName(std::u16string_view name, int32_t nodeType, Sink& out) const {
  // Names are written as stored, but for the units that would end, split or change the name when it is read
  // back (names are decoded on reading): white space, references, quotes, '>', a first unit that would make an
  // element a declaration, an instruction or an end tag, and a last unit that would complete the tag.
  if (forHtml5_) {  // the HTML5 reader takes names as they stand
    const size_t at = out.size();
    out.append(name);
    out.Raw(at);
    return;
  }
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
  // Browsers take names as they stand, without decoding references.
  const size_t at = out.size();
  if (plain) {
    out.append(name);
    if (form_ == MarkupForm::Browser) out.Raw(at);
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
  if (form_ == MarkupForm::Browser) out.Raw(at);
}

template <class Sink>
void MarkupWriter::WriteAttributes(const NodeRecord& r, Sink& out) const {
  for (const AttributeRecord& a : r.Attributes()) {
    out.push_back(u' ');
    const std::u16string_view name = a.Name.View();
    if (forHtml5_) {
      WriteName(name, DOMAttribute, out);  // as stored: the HTML5 reader's names hold no unit that ends one
    } else if (form_ == MarkupForm::Browser) {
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
  const size_t at = out.size();
  size_t start = 0;
  for (size_t at = text.find(end); at != std::u16string_view::npos; at = text.find(end, at + 1)) {
    const size_t gt = at + end.size() - 1;
    out.append(text.data() + start, gt - start);
    WriteReference(u'>', out);
    start = gt + 1;
  }
  out.append(text.data() + start, text.size() - start);
  out.Raw(at);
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

void MarkupWriter::WriteNode(int32_t index, std::u16string& out, RawSpans* raw) const {
  UnitSink sink(out, raw);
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
  } else if (forHtml5_) {
    // The HTML5 reader ignores the slash of an HTML element's start tag: only void ones end there.
    if (r.NodeType == DOMElement && r.Namespace == static_cast<uint8_t>(ElementNamespace::Html) &&
        !IsHtml5Void(r.Name.View())) {
      out.push_back(u'>');
      WriteEndTag(r.Name.View(), out);
    } else {
      out.Literal(" />");
    }
  } else if (form_ == MarkupForm::Browser && !IsVoidElement(r.Name.View())) {
    out.push_back(u'>');
    WriteEndTag(r.Name.View(), out);
  } else {
    out.Literal(" />");
  }
}

// The record of the contents of `node` when it is a template element whose contents write something; -1 otherwise.
int32_t MarkupWriter::WrittenTemplateContent(int32_t node, const NodeRecord& r) const noexcept {
  if (r.NodeType != DOMElement || r.Name.View().size() != 8 || !EqualsIgnoringCase(r.Name.View(), u"template"))
    return -1;
  const int32_t content = nodes_.TemplateContent(node);
  const NodeRecord* c = nodes_.Find(content);
  return c && WritesContent(*c) ? content : -1;
}

template <class Sink>
void MarkupWriter::Write(int32_t index, Sink& out) const {
  EnclosingNames enclosing(nodes_, index);
  // The tree's walk, and above it one walk for the contents of each template being written (they hang beside the
  // tree, which never enters them): a template's contents are written first, then its children, if any.
  SubtreeWalk tree(nodes_, index);
  std::vector<SubtreeWalk> contents;
  // For the HTML5 reader, everything after a plaintext element's start tag is its text: no end tag follows it.
  bool inPlaintext = false;
  for (;;) {
    SubtreeWalk& walk = contents.empty() ? tree : contents.back();
    const SubtreeWalk::Step step = walk.Next();
    if (step == SubtreeWalk::Step::End) {
      if (contents.empty()) break;
      contents.pop_back();
      continue;
    }
    const NodeRecord& r = nodes_[walk.Node()];
    const bool hasChildren = r.ChildCount() > 0;
    if (step == SubtreeWalk::Step::Leave) {
      // Only nodes whose children were walked are left.
      if (inPlaintext) continue;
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
    if (forHtml5_ && r.NodeType == DOMDocumentType) {
      walk.SkipChildren();
      WriteHtml5DocumentType(r, out);
      continue;
    }
    if (forHtml5_ && r.NodeType == DOMElement && r.Namespace == static_cast<uint8_t>(ElementNamespace::Html) &&
        r.Name.View().size() == 9 && EqualsIgnoringCase(r.Name.View(), u"plaintext"))
      inPlaintext = true;
    switch (r.NodeType) {
      case DOMElement:
      case DOMProcessingInstruction:
      case DOMDocumentType:
        out.Literal(r.NodeType == DOMElement ? "<" : r.NodeType == DOMProcessingInstruction ? "<?" : "<!DOCTYPE ");
        WriteName(r.Name.View(), r.NodeType, out);
        WriteAttributes(r, out);
        if (const int32_t content = WrittenTemplateContent(walk.Node(), r); content >= 0) {
          out.push_back(u'>');
          enclosing.Opened(r);
          contents.emplace_back(nodes_, content);  // `walk` is not used after this
          continue;
        }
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
      case DOMDocumentFragment: continue;  // the content is the children
      case DOMText:
      case DOMDocument:
        if (hasChildren) continue;  // the content is the children
        walk.SkipChildren();
        if (forHtml5_ && r.NodeType == DOMText) {
          const NodeRecord* parent = nodes_.Find(r.ParentIndex);
          if (parent && parent->NodeType == DOMElement &&
              parent->Namespace == static_cast<uint8_t>(ElementNamespace::Html) &&
              IsRawTextParent(parent->Name.View())) {
            const size_t at = out.size();
            out.append(r.Value.View());
            out.Raw(at);
            break;
          }
          if (LosesFirstLineFeed(walk.Node(), r)) out.push_back(u'\n');
        }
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
      case DOMEntityReference: {
        walk.SkipChildren();
        out.push_back(u'&');
        const size_t at = out.size();
        out.append(r.Name.View());
        out.Raw(at);
        out.push_back(u';');
        break;
      }
      default:
        walk.SkipChildren();  // attributes, entities, notations and unknown kinds write nothing
        break;
    }
  }
}

// The HTML5 form writes a forgiving reader's document type as this form does.
template void MarkupWriter::WriteName(std::u16string_view, int32_t, UnitSink&) const;
template void MarkupWriter::WriteName(std::u16string_view, int32_t, Utf8Sink&) const;
template void MarkupWriter::WriteAttributes(const NodeRecord&, UnitSink&) const;
template void MarkupWriter::WriteAttributes(const NodeRecord&, Utf8Sink&) const;

}  // namespace brindle
