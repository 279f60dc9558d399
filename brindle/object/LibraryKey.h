#pragma once
// The key to the library's internal operations.

#include <brindle/object/ClassList.h>

namespace brindle {

/// Only the library's own classes can make this key, so only they can call the members that take it: the
/// document's table operations, BindToDocument, LoadIndexes, SetCollection, AttachSource and the like.
class LibraryKey {
  LibraryKey() = default;
#define BRINDLE_LIBRARY_KEY_FRIEND(NAME, APPOBJECT) friend class NAME;
  BRINDLE_PUBLIC_CLASSES(BRINDLE_LIBRARY_KEY_FRIEND)
#undef BRINDLE_LIBRARY_KEY_FRIEND
  friend class clsEnumator;
  friend struct LibraryTestAccess;  // defined by the test suite only
};

}  // namespace brindle
