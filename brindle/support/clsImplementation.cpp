/*
 * Makes document types and new documents and answers feature queries, all also reachable by name
 * through its member table. A new document carries the given document type, a document node in its
 * table, and a reference back to this implementation.
 */
#include <brindle/support/clsImplementation.h>

#include <brindle/document/clsDocument.h>
#include <brindle/support/Enumerations.h>
#include <brindle/support/clsDocumentType.h>

namespace brindle {

Ref<clsDocumentType> clsImplementation::CreateDocumentType(std::u16string_view QualifiedName,
                                                           std::u16string_view PublicId, std::u16string_view SystemId) {
  // The three texts are copied into the new object, so the views passed in need not outlive it.
  Ref<clsDocumentType> t = MakeRef<clsDocumentType>();
  t->Name(std::u16string(QualifiedName));
  t->PublicId(std::u16string(PublicId));
  t->SystemId(std::u16string(SystemId));
  return t;
}

// The namespace and qualified name are not used, and no element is added to the document.
Ref<clsDocument> clsImplementation::CreateDocument(std::u16string_view, std::u16string_view,
                                                   Ref<clsDocumentType> DocType) {
  Ref<clsDocument> doc = MakeRef<clsDocument>();
  doc->DocType(std::move(DocType));
  // Adds the document node, named with the static "#document" text, to the new document's table.
  doc->Nodes(LibraryKey()).AddNode(OwnedText::Share(NodeTable::StaticText(u"#document")), 0, -1, DOMDocument, true,
                                   OwnedText());
  // The document keeps a counted reference to this implementation.
  doc->Implementation(Ref<clsImplementation>(this));
  return doc;
}

// No feature is offered: GetFeature always gives null and HasFeature always gives false.
Ref<Object> clsImplementation::GetFeature(std::u16string_view, std::u16string_view) { return nullptr; }

bool clsImplementation::HasFeature(std::u16string_view, std::u16string_view) { return false; }

namespace {

clsImplementation& Self(Object& o) { return static_cast<clsImplementation&>(o); }

constexpr MemberRow kImplementationMembers[] = {
    {u"CreateDocumentType", 0x60030001, kMethod, 3, 3, false,
     [](Object& o, CallKind, std::vector<Variant>& a) -> Variant {
       return Self(o).CreateDocumentType(a[0].ToString(), a[1].ToString(), a[2].ToString());
     }},
    {u"CreateDocument", 0x60030002, kMethod, 3, 3, false,
     [](Object& o, CallKind, std::vector<Variant>& a) -> Variant {
       return Self(o).CreateDocument(a[0].ToString(), a[1].ToString(), args::Object<clsDocumentType>(a, 2));
     }},
    {u"GetFeature", 0x60030003, kMethod, 2, 2, false,
     [](Object& o, CallKind, std::vector<Variant>& a) -> Variant {
       return Self(o).GetFeature(a[0].ToString(), a[1].ToString());
     }},
    {u"HasFeature", 0x68030000, kGet, 2, 2, false,
     [](Object& o, CallKind, std::vector<Variant>& a) -> Variant {
       return Self(o).HasFeature(a[0].ToString(), a[1].ToString());
     }},
};
constexpr MemberTable kImplementationTable{kImplementationMembers, std::size(kImplementationMembers)};

}  // namespace

const MemberTable* clsImplementation::Members() const noexcept { return &kImplementationTable; }

}  // namespace brindle
