#pragma once
// The key to the library's internal operations.

namespace brindle {

/// Only the library's own classes can make this key, so only they can call the members that take it: the
/// document's table operations, BindToDocument, LoadIndexes, SetCollection, AttachSource and the like.
class LibraryKey {
  LibraryKey() = default;
  friend class clsDocument;
  friend class clsElement;
  friend class clsAttr;
  friend class clsParser;
  friend class clsNodeList;
  friend class clsNamedNodeMap;
  friend class clsLSSerializer;
  friend class clsImplementation;
  friend class clsImplementationLS;
  friend class clsDocumentType;
  friend class clsEnumator;
  friend struct LibraryTestAccess;  // defined by the test suite only
};

}  // namespace brindle
