/*
 * Creates documents and document types as new heap objects. A new document gets its "#document"
 * node in its node table and a counted link back to this factory. The feature queries always
 * answer empty.
 */
#include <brindle/dom/clsImplementation.h>

#include <brindle/dom/Access.h>
#include <brindle/dom/Enumerations.h>
#include <brindle/dom/clsDocument.h>
#include <brindle/dom/clsDocumentType.h>
#include <brindle/object/OutOfMemory.h>
#include <brindle/table/NodeTable.h>

namespace brindle {

Ref<clsDocumentType> clsImplementation::CreateDocumentType(std::u16string_view QualifiedName,
                                                           std::u16string_view PublicId,
                                                           std::u16string_view SystemId) try {
  Ref<clsDocumentType> t = MakeRef<clsDocumentType>();
  // The views are copied into owned strings, since the caller's text need not outlive the call.
  t->Name(std::u16string(QualifiedName));
  t->PublicId(std::u16string(PublicId));
  t->SystemId(std::u16string(SystemId));
  return t;
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

Ref<clsDocument> clsImplementation::CreateDocument(std::u16string_view, std::u16string_view,
                                                   Ref<clsDocumentType> DocType) try {
  Ref<clsDocument> doc = MakeRef<clsDocument>();
  doc->DocType(std::move(DocType));
  // The "#document" node is the first node added, the one the header places at index 0.
  DocumentAccess::Nodes(*doc).AddNode(OwnedText::Share(NodeTable::StaticText(u"#document")), 0, -1, DOMDocument, true,
                                      OwnedText());
  // This is a new counted reference, so the document keeps this factory alive.
  doc->Implementation(Ref<clsImplementation>(this));
  return doc;
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

Ref<Object> clsImplementation::GetFeature(std::u16string_view, std::u16string_view) try { return nullptr; }
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

bool clsImplementation::HasFeature(std::u16string_view, std::u16string_view) try { return false; }
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

}  // namespace brindle
