/*
 * Holds a document type's name, identifiers and internal subset, and makes its entity and notation
 * maps on first read, so those getters return a map even when none was set or a null one was
 * stored.
 */
#include <brindle/dom/clsDocumentType.h>

#include <brindle/dom/clsNamedNodeMap.h>
#include <brindle/object/OutOfMemory.h>

namespace brindle {

clsDocumentType::clsDocumentType() = default;
clsDocumentType::~clsDocumentType() = default;

Ref<clsNamedNodeMap> clsDocumentType::Entities() try {
  if (!entities_) entities_ = MakeRef<clsNamedNodeMap>();
  return entities_;
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

void clsDocumentType::Entities(Ref<clsNamedNodeMap> value) noexcept { entities_ = std::move(value); }

Ref<clsNamedNodeMap> clsDocumentType::Notations() try {
  if (!notations_) notations_ = MakeRef<clsNamedNodeMap>();
  return notations_;
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

void clsDocumentType::Notations(Ref<clsNamedNodeMap> value) noexcept { notations_ = std::move(value); }

}  // namespace brindle
