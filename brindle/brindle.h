#pragma once
// The whole public API of the library.

#include <brindle/collections/KeyedCollection.h>
#include <brindle/collections/clsNamedNodeMap.h>
#include <brindle/collections/clsNodeList.h>
#include <brindle/document/clsDocument.h>
#include <brindle/node/clsAttr.h>
#include <brindle/node/clsElement.h>
#include <brindle/object/CreateObject.h>
#include <brindle/object/Error.h>
#include <brindle/object/Members.h>
#include <brindle/object/Object.h>
#include <brindle/object/Variant.h>
#include <brindle/parser/clsLSInput.h>
#include <brindle/parser/clsParser.h>
#include <brindle/platform/Enumerations.h>
#include <brindle/platform/Files.h>
#include <brindle/platform/TextCompare.h>
#include <brindle/platform/TextConvert.h>
#include <brindle/serializer/clsLSOutput.h>
#include <brindle/serializer/clsLSSerializer.h>
#include <brindle/support/clsDocumentType.h>
#include <brindle/support/clsImplementation.h>
#include <brindle/support/clsImplementationLS.h>
#include <brindle/support/clsStringBuilder.h>
#include <brindle/version.h>
