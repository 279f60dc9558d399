// Made by tools/make_object_model.py from brindle/component/ObjectModel.txt; do not edit by hand.
#pragma once
// The public classes of the object model and the version of their type library.

#include <cstddef>
#include <cstdint>

/// Calls X(NAME, APPOBJECT) for each public class, in the order of the type library: APPOBJECT is true for
/// the application object, which creation by name gives as the one instance that NAME::Global() returns.
#define BRINDLE_PUBLIC_CLASSES(X) \
  X(clsStringBuilder, false)      \
  X(clsParser, false)             \
  X(clsElement, false)            \
  X(clsNodeList, false)           \
  X(clsDocument, false)           \
  X(clsNamedNodeMap, false)       \
  X(clsAttr, false)               \
  X(clsDocumentType, false)       \
  X(clsImplementation, false)     \
  X(clsLSInput, false)            \
  X(clsImplementationLS, true)    \
  X(clsLSSerializer, false)       \
  X(clsLSOutput, false)

namespace brindle {

/// The number of public classes.
inline constexpr size_t kPublicClassCount = 13;
/// The major version of the type library.
inline constexpr uint16_t kTypeLibraryMajor = 44;
/// The minor version of the type library.
inline constexpr uint16_t kTypeLibraryMinor = 0;
/// The locale of the type library.
inline constexpr uint32_t kTypeLibraryLocale = 1033;

}  // namespace brindle
