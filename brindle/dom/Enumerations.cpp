/*
 * Maps each node kind to the short name the tools print, and returns the caller's fallback text
 * for any other number.
 */
#include <brindle/dom/Enumerations.h>

namespace brindle {

const char* NodeTypeName(int32_t type, const char* unknown) noexcept {
  switch (type) {
    case DOMElement: return "element";
    case DOMAttribute: return "attribute";
    case DOMText: return "text";
    case DOMCDataSection: return "cdata";
    case DOMEntityReference: return "entity-reference";
    case DOMEntity: return "entity";
    case DOMProcessingInstruction: return "processing-instruction";
    case DOMComment: return "comment";
    case DOMDocument: return "document";
    case DOMDocumentType: return "doctype";
    case DOMNotation: return "notation";
    default: return unknown;
  }
}

}  // namespace brindle
