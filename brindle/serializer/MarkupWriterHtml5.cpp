// The markup writer's HTML5 form: the HTML standard's serialization of HTML fragments. A file of its own, so
// that the other forms' walk is compiled as it would be alone.

#include <brindle/serializer/MarkupWriter.h>

#include <brindle/object/Enumerations.h>
#include <brindle/serializer/MarkupSinks.h>
#include <brindle/table/TreeWalk.h>
#include <brindle/text/TextCompare.h>

#include <string_view>
#include <vector>

namespace brindle {

using namespace markup;

namespace {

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

}  // namespace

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
      if (r.NodeType == DOMElement) {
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
      case kDocumentFragment: break;  // the content is the children
      default:
        walk.SkipChildren();  // attributes, entities, notations and unknown kinds write nothing
        break;
    }
  }
}

template void MarkupWriter::WriteHtml5(int32_t, UnitSink&) const;
template void MarkupWriter::WriteHtml5(int32_t, Utf8Sink&) const;

}  // namespace brindle
