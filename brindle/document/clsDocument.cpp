/*
 * Makes node views over the document's own table and writes markup through MarkupWriter. A parser
 * is handed write access to that table. The document keeps the parser's entity table and a
 * reference to the parser that keeps that table alive. A member table maps script names to lambdas
 * that forward to the methods.
 */
#include <brindle/document/clsDocument.h>

#include <brindle/node/clsElement.h>
#include <brindle/parser/clsParser.h>
#include <brindle/serializer/MarkupWriter.h>

namespace brindle {

clsDocument::~clsDocument() {
  // The entity table belongs to the parser: drop the access before the reference that keeps it alive.
  entities_ = nullptr;
}

Ref<clsElement> clsDocument::GetElementByIndex(int32_t lngIndex) {
  if (!nodes_.IsValid(lngIndex)) return nullptr;
  // Each call makes a separate view object, so two calls for the same index give two distinct
  // views.
  Ref<clsElement> view = MakeRef<clsElement>();
  // The view holds a counted reference to this document, so the document outlives every view made
  // of it.
  view->BindToDocument(LibraryKey(), nodes_, Ref<clsDocument>(this));
  view->NodeIndex(lngIndex);
  return view;
}

Ref<clsElement> clsDocument::DocumentElement() { return GetElementByIndex(0); }

void clsDocument::ShareNodeTable(LibraryKey, NodeTable*& tableAccess, const EntityTable* entities,
                                 Ref<clsParser> parser) {
  // The caller writes into the table directly through this pointer, with no copy.
  tableAccess = &nodes_;
  entities_ = entities;
  owningParser_ = std::move(parser);
}

void clsDocument::FinishLoad(LibraryKey) {
  // The document type is built from the first declaration once document types exist.
}

void clsDocument::WriteNode(LibraryKey, int32_t index, clsStringBuilder& out) const {
  // A fresh writer per call reads the table and the entities, which are null when no parse has set
  // them.
  MarkupWriter(nodes_, entities_).WriteNode(index, out);
}

namespace {

clsDocument& Self(Object& o) { return static_cast<clsDocument&>(o); }

constexpr MemberRow kDocumentMembers[] = {
    {u"ElementCount", 0x40030005, kGet | kLet, 0, 0, false,
     [](Object& o, CallKind k, std::vector<Variant>& a) -> Variant {
       // A Let call stores the new value and returns nothing; a value SetElementCount refuses
       // raises from there.
       if (k == CallKind::Let) {
         Self(o).ElementCount(args::NewValue(a).ToInt32());
         return {};
       }
       return Self(o).ElementCount();
     }},
    {u"GetElementByIndex", 0x6003000A, kMethod, 1, 1, false,
     [](Object& o, CallKind, std::vector<Variant>& a) -> Variant {
       return Self(o).GetElementByIndex(a[0].ToInt32());
     }},
    {u"DocumentElement", 0, kGet, 0, 0, false,
     [](Object& o, CallKind, std::vector<Variant>&) -> Variant { return Self(o).DocumentElement(); }},
};
constexpr MemberTable kDocumentTable{kDocumentMembers, std::size(kDocumentMembers)};

}  // namespace

const MemberTable* clsDocument::Members() const noexcept { return &kDocumentTable; }

}  // namespace brindle
