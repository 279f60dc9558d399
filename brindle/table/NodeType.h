// Made by tools/make_object_model.py from brindle/component/ObjectModel.txt; do not edit by hand.
#pragma once
// The node kinds that the records of the node table carry: the object model's enumeration NodeType, and the
// kind that only the table has.

#include <cstdint>

namespace brindle {

/// Node kinds (none has the value 11, which the node table alone gives a kind: DOMDocumentFragment).
enum NodeType : int32_t {
  DOMElement = 1,
  DOMAttribute = 2,
  DOMText = 3,
  DOMCDataSection = 4,
  DOMEntityReference = 5,
  DOMEntity = 6,
  DOMProcessingInstruction = 7,
  DOMComment = 8,
  DOMDocument = 9,
  DOMDocumentType = 10,
  DOMNotation = 12,
};

/// The kind of the record that holds the contents of a template element, named "#document-fragment"
/// (NodeTable::TemplateContent): a kind of the node table alone, which the type library's NodeType does
/// not have.
inline constexpr NodeType DOMDocumentFragment = static_cast<NodeType>(11);

}  // namespace brindle
