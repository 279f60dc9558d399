// The markup writer's HTML5 form: the HTML standard's serialization of HTML fragments. A file of its own, so
// that the other forms' walk is compiled as it would be alone.

#include <brindle/serializer/MarkupWriter.h>

#include <brindle/serializer/MarkupSinks.h>
#include <brindle/table/NodeType.h>
#include <brindle/table/TreeWalk.h>
#include <brindle/text/DocumentType.h>
#include <brindle/text/TextCompare.h>

#include <optional>
#include <string_view>
#include <vector>

namespace brindle {

using namespace markup;

template <class Sink>
void MarkupWriter::EscapeHtml5(std::u16string_view text, Sink& out, bool inValue) const {
  if (forHtml5_ && text.find(u'\r') != std::u16string_view::npos) {
    WithCarriageReturns(text, out, [&](std::u16string_view part) { EscapeHtml5Plain(part, out, inValue); });
    return;
  }
  EscapeHtml5Plain(text, out, inValue);
}

template <class Sink>
void MarkupWriter::EscapeHtml5Plain(std::u16string_view text, Sink& out, bool inValue) const {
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
void MarkupWriter::WriteHtml5DocumentType(const NodeRecord& r, Sink& out) const {
  const std::u16string_view name = r.Name.View();
  std::optional<std::u16string_view> publicId, systemId;
  for (const AttributeRecord& a : r.Attributes()) {
    if (a.Name.View() == u"PUBLIC") publicId = a.Value.View();
    if (a.Name.View() == u"SYSTEM") systemId = a.Value.View();
  }
  // A page in quirks mode whose document type does not ask for it had its force-quirks flag set on reading (an
  // identifier cut short by '>', a keyword without one): the last identifier is written without its closing quote
  // then, or a system keyword without identifier, which sets it again and keeps name and identifiers.
  const bool force = nodes_.DocumentReadMode() == NodeTable::ReadMode::Html5Quirks &&
                     ModeOfDocumentType(name, publicId, systemId, false) != DocumentMode::Quirks;
  out.Literal("<!DOCTYPE ");
  const size_t at = out.size();
  out.append(name);
  const auto quoted = [&](std::u16string_view id, bool last) {
    const char16_t quote = id.find(u'"') == std::u16string_view::npos ? u'"' : u'\'';
    out.push_back(u' ');
    out.push_back(quote);
    out.append(id);
    if (!(last && force)) out.push_back(quote);
  };
  if (publicId) {
    out.Literal(" PUBLIC");
    quoted(*publicId, !systemId);
    if (systemId) quoted(*systemId, true);
  } else if (systemId) {
    out.Literal(" SYSTEM");
    quoted(*systemId, true);
  } else if (force) {
    out.Literal(" SYSTEM");
  }
  out.Raw(at);
  out.push_back(u'>');
}

bool MarkupWriter::LosesFirstLineFeed(int32_t node, const NodeRecord& r) const noexcept {
  const std::u16string_view text = r.Value.View();
  if (text.empty() || text[0] != u'\n') return false;
  const NodeRecord* parent = nodes_.Find(r.ParentIndex);
  if (!parent || parent->NodeType != DOMElement || parent->Namespace != static_cast<uint8_t>(ElementNamespace::Html))
    return false;
  const std::u16string_view name = parent->Name.View();
  if (!EqualsIgnoringCase(name, u"pre") && !EqualsIgnoringCase(name, u"textarea") &&
      !EqualsIgnoringCase(name, u"listing"))
    return false;
  const auto kids = parent->Children();
  return !kids.empty() && kids[0] == node;
}

template <class Sink>
void MarkupWriter::WriteHtml5(int32_t index, Sink& out) const {
  // One walk over the tree, and one more for the contents of each template being written: they hang beside the
  // tree, so the walk of the tree never enters them. Each template's end tag is written when its walk ends.
  const uint32_t mark = nodes_.NewWalkMark();
  std::vector<SubtreeWalk> walks;
  std::vector<int32_t> templates;  // the template element of each walk after the first
  walks.emplace_back(nodes_, index, mark);
  // Everything after a plaintext element's start tag is read as its text, so where the tree is kept no end tag
  // follows it: the reader implies them all.
  bool inPlaintext = false;
  while (!walks.empty()) {
    SubtreeWalk& walk = walks.back();
    const SubtreeWalk::Step step = walk.Next();
    if (step == SubtreeWalk::Step::End) {
      walks.pop_back();
      if (!templates.empty() && !inPlaintext) {
        out.Literal("</");
        const size_t at = out.size();
        out.append(nodes_[templates.back()].Name.View());
        out.Raw(at);
        out.push_back(u'>');
        templates.pop_back();
      }
      continue;
    }
    const int32_t node = walk.Node();
    const NodeRecord& r = nodes_[node];
    if (step == SubtreeWalk::Step::Leave) {
      if (r.NodeType == DOMElement && !inPlaintext) {
        out.Literal("</");
        const size_t at = out.size();
        out.append(r.Name.View());
        out.Raw(at);
        out.push_back(u'>');
      }
      continue;
    }
    switch (r.NodeType) {
      case DOMElement: {
        const std::u16string_view name = r.Name.View();
        out.push_back(u'<');
        // Names are read as they stand: a reference in one would be read as its text.
        const size_t at = out.size();
        out.append(name);
        out.Raw(at);
        for (const AttributeRecord& a : r.Attributes()) {
          // A foreign attribute's name holds its prefix ("xlink:href", "xmlns"), which is how it is written.
          out.push_back(u' ');
          const size_t attributeAt = out.size();
          out.append(a.Name.View());
          out.Raw(attributeAt);
          out.Literal("=\"");
          EscapeHtml5(a.Value.View(), out, true);
          out.push_back(u'"');
        }
        out.push_back(u'>');
        const bool html = r.Namespace == static_cast<uint8_t>(ElementNamespace::Html);
        if (forHtml5_ && html && name.size() == 9 && EqualsIgnoringCase(name, u"plaintext")) inPlaintext = true;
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
          const size_t at = out.size();
          out.append(r.Value.View());
          out.Raw(at);
        } else {
          if (forHtml5_ && LosesFirstLineFeed(node, r)) out.push_back(u'\n');
          EscapeHtml5(r.Value.View(), out, false);
        }
        break;
      }
      case DOMComment: {
        walk.SkipChildren();
        out.Literal("<!--");
        const size_t at = out.size();
        out.append(r.Value.View());
        out.Raw(at);
        out.Literal("-->");
        break;
      }
      case DOMProcessingInstruction: {
        walk.SkipChildren();
        if (keepTree_ && !forHtml5_) {  // for the forgiving reader, which keeps an instruction's words as attributes
          out.Literal("<?");
          WriteName(r.Name.View(), DOMProcessingInstruction, out);
          WriteAttributes(r, out);
          out.Literal("?>");
          break;
        }
        out.Literal("<?");
        const size_t at = out.size();
        out.append(r.Name.View());
        out.push_back(u' ');
        out.append(r.Value.View());
        out.Raw(at);
        out.push_back(u'>');
        break;
      }
      case DOMDocumentType: {
        walk.SkipChildren();
        if (forHtml5_) {
          WriteHtml5DocumentType(r, out);
          break;
        }
        if (keepTree_) {  // for the forgiving reader, which keeps a document type's words as its attributes
          out.Literal("<!DOCTYPE ");
          WriteName(r.Name.View(), DOMDocumentType, out);
          WriteAttributes(r, out);
          out.push_back(u'>');
          break;
        }
        out.Literal("<!DOCTYPE ");
        const size_t at = out.size();
        out.append(r.Name.View());
        out.Raw(at);
        out.push_back(u'>');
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
      case DOMDocument:
      case DOMDocumentFragment: break;  // the content is the children
      default:
        walk.SkipChildren();  // attributes, entities, notations and unknown kinds write nothing
        break;
    }
  }
}

template void MarkupWriter::WriteHtml5(int32_t, UnitSink&) const;
template void MarkupWriter::WriteHtml5(int32_t, Utf8Sink&) const;
template void MarkupWriter::WriteHtml5DocumentType(const NodeRecord&, UnitSink&) const;
template void MarkupWriter::WriteHtml5DocumentType(const NodeRecord&, Utf8Sink&) const;

}  // namespace brindle
