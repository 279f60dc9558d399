#pragma once
// The name and identifiers of a document type declaration.

#include <brindle/base/export.h>
#include <brindle/object/Object.h>

#include <string>

namespace brindle {

class clsNamedNodeMap;

/// A document type: its name, public and system identifiers, internal subset, and maps of entities and
/// notations. It has no behaviour of its own.
class BRINDLE_API clsDocumentType : public Object {
 public:
  clsDocumentType();

  const std::u16string& Name() const noexcept { return name_; }
  void Name(std::u16string value) { name_ = std::move(value); }
  /// The entities map; an empty one is made and kept on the first read while none is set.
  Ref<clsNamedNodeMap> Entities();
  void Entities(Ref<clsNamedNodeMap> value) noexcept;
  /// The notations map; an empty one is made and kept on the first read while none is set.
  Ref<clsNamedNodeMap> Notations();
  void Notations(Ref<clsNamedNodeMap> value) noexcept;
  const std::u16string& PublicId() const noexcept { return publicId_; }
  void PublicId(std::u16string value) { publicId_ = std::move(value); }
  const std::u16string& SystemId() const noexcept { return systemId_; }
  void SystemId(std::u16string value) { systemId_ = std::move(value); }
  const std::u16string& InternalSubset() const noexcept { return internalSubset_; }
  void InternalSubset(std::u16string value) { internalSubset_ = std::move(value); }

  const MemberTable* Members() const noexcept override;

 protected:
  // Objects of the library live on the heap, made by MakeRef and destroyed with their last reference, so a
  // counted reference can never reach one on the stack.
  ~clsDocumentType() override;

 private:
  std::u16string name_;
  Ref<clsNamedNodeMap> entities_;
  Ref<clsNamedNodeMap> notations_;
  std::u16string publicId_, systemId_, internalSubset_;
};

}  // namespace brindle
