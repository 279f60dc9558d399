// Creation by programmatic identifier: the table of creatable classes.

#include <brindle/component/CreateObject.h>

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
#include <brindle/object/Error.h>
#include <brindle/text/TextCompare.h>

#include <iterator>

namespace brindle {

namespace {

struct Creatable {
  std::u16string_view ProgId;
  Ref<Object> (*Create)();
};

template <class T>
Ref<Object> Make() {
  return MakeRef<T>();
}

// The load-and-save factory is the application object: creating it by name gives the thread's one instance.
Ref<Object> Global() { return Ref<Object>(&clsImplementationLS::Global()); }

constexpr Creatable kCreatable[] = {
    {u"Brindle.clsParser", &Make<clsParser>},
    {u"Brindle.clsElement", &Make<clsElement>},
    {u"Brindle.clsDocument", &Make<clsDocument>},
    {u"Brindle.clsStringBuilder", &Make<clsStringBuilder>},
    {u"Brindle.clsNodeList", &Make<clsNodeList>},
    {u"Brindle.clsNamedNodeMap", &Make<clsNamedNodeMap>},
    {u"Brindle.clsAttr", &Make<clsAttr>},
    {u"Brindle.clsLSInput", &Make<clsLSInput>},
    {u"Brindle.clsDocumentType", &Make<clsDocumentType>},
    {u"Brindle.clsImplementation", &Make<clsImplementation>},
    {u"Brindle.clsImplementationLS", &Global},
    {u"Brindle.clsLSSerializer", &Make<clsLSSerializer>},
    {u"Brindle.clsLSOutput", &Make<clsLSOutput>},
};

}  // namespace

Ref<Object> CreateObject(std::u16string_view progId) {
  for (const Creatable& c : kCreatable)
    if (SameAsciiName(c.ProgId, progId)) return c.Create();
  Raise(ErrorNumber::CannotCreateObject);
}

}  // namespace brindle
