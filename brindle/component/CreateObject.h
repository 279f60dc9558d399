#pragma once
// Creation of the library's classes by programmatic identifier.

#include <brindle/base/export.h>
#include <brindle/object/Object.h>

#include <string_view>

namespace brindle {

/// A new object of the creatable class named by `progId` ("Brindle." and the class name, letter case ignored).
/// "Brindle.clsImplementationLS" gives the calling thread's one global factory (the application object), the
/// same object every time. Raises error 429 for an unknown identifier, or the class's own creation error.
BRINDLE_API Ref<Object> CreateObject(std::u16string_view progId);

}  // namespace brindle
