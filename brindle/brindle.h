#pragma once
// The whole public API of the library: the object layer, the public classes, creation by name and the text
// conveniences. Only these headers (and those they include) are installed, and <brindle/members/MemberIds.h>, the
// member identifiers (DISPID_...) for calls by identifier, which this header leaves out.

#include <brindle/component/CreateObject.h>
#include <brindle/dom/Enumerations.h>
#include <brindle/dom/KeyedCollection.h>
#include <brindle/dom/WriteOptions.h>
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
#include <brindle/object/Members.h>
#include <brindle/object/Object.h>
#include <brindle/object/Variant.h>
#include <brindle/select/Selector.h>
#include <brindle/text/TextCompare.h>
#include <brindle/text/TextConvert.h>
#include <brindle/version.h>
