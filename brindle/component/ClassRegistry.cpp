// Creation by programmatic identifier: the table of creatable classes.

#include <brindle/component/CreateObject.h>
#include <brindle/object/OutOfMemory.h>

#include <brindle/dom/clsAttr.h>
#include <brindle/dom/clsDocument.h>
#include <brindle/dom/clsDocumentType.h>
#include <brindle/dom/clsElement.h>
#include <brindle/dom/clsImplementation.h>
#include <brindle/dom/clsNamedNodeMap.h>
#include <brindle/dom/clsNodeList.h>
#include <brindle/dom/clsStringBuilder.h>
#include <brindle/ls/clsImplementationLS.h>
#include <brindle/ls/clsLSInput.h>
#include <brindle/ls/clsLSOutput.h>
#include <brindle/ls/clsLSSerializer.h>
#include <brindle/ls/clsParser.h>
#include <brindle/members/ClassList.h>
#include <brindle/object/Error.h>
#include <brindle/text/TextCompare.h>

#include <iterator>

namespace brindle {

namespace {

struct Creatable {
  std::u16string_view ProgId;
  Ref<Object> (*Create)();
};

// A new object of class T; for the application object (the load-and-save factory), the calling thread's one
// instance, the same object every time.
template <class T, bool AppObject>
Ref<Object> Make() {
  if constexpr (AppObject) {
    return Ref<Object>(&T::Global());
  } else {
    return MakeRef<T>();
  }
}

#define BRINDLE_CREATABLE(NAME, APPOBJECT) {u"Brindle." #NAME, &Make<NAME, APPOBJECT>},
constexpr Creatable kCreatable[] = {BRINDLE_PUBLIC_CLASSES(BRINDLE_CREATABLE)};
#undef BRINDLE_CREATABLE

}  // namespace

Ref<Object> CreateObject(std::u16string_view progId) try {
  for (const Creatable& c : kCreatable)
    if (SameAsciiName(c.ProgId, progId)) return c.Create();
  Raise(ErrorNumber::CannotCreateObject);
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

}  // namespace brindle
