#pragma once
// The factory of documents and document types.

#include <brindle/base/export.h>
#include <brindle/object/Object.h>

#include <string_view>

namespace brindle {

class clsDocument;
class clsDocumentType;

/// Makes documents (with their "#document" node) and document types, and answers feature queries.
class BRINDLE_API clsImplementation : public Object {
 public:
  /// A new document type with this name and these identifiers.
  Ref<clsDocumentType> CreateDocumentType(std::u16string_view QualifiedName, std::u16string_view PublicId,
                                          std::u16string_view SystemId);
  /// A new document holding only its "#document" node (index 0), with `DocType` as its document type and this
  /// factory as its Implementation. The namespace and name are not used: no document element is made.
  Ref<clsDocument> CreateDocument(std::u16string_view NamespaceURI, std::u16string_view QualifiedName,
                                  Ref<clsDocumentType> DocType);
  /// Always null: no feature has an object of its own.
  Ref<Object> GetFeature(std::u16string_view Feature, std::u16string_view Version);
  /// Always false.
  bool HasFeature(std::u16string_view Feature, std::u16string_view Version);

  const MemberTable* Members() const noexcept override;

 protected:
  // Objects of the library live on the heap, made by MakeRef and destroyed with their last reference, so a
  // counted reference can never reach one on the stack.
  ~clsImplementation() override = default;
};

}  // namespace brindle
