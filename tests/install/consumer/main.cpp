// A program built against an installed Brindle: it parses a page that needs the entity table, walks it with
// range-for, writes it back and calls a member by its identifier.

#include <brindle/brindle.h>
#include <brindle/version.h>

// brindle.h leaves the member identifiers out (programs that include it keep the names DISPID_... for their own);
// they come from a header of their own.
#if defined(DISPID_Default) || defined(DISPID_clsDocument_ElementCount) || defined(BRINDLE_PUBLIC_CLASSES)
#error "brindle.h defines the member identifiers"
#endif
#include <brindle/members/MemberIds.h>

#include <cstdio>
#include <string>
#include <vector>

int main() {
  using namespace brindle;
  Ref<clsParser> parser = clsImplementationLS::Global().CreateLSParser();  // reads Entities.dat
  Ref<clsDocument> doc = parser->ParseString(u"<ul><li>fish &amp; chips</li><li>caf&eacute;</li></ul>");
  std::string items;
  for (Ref<clsElement> li : doc->GetElementsByTagName(u"li")) items += ToUtf8(li->TextContent()) + ";";
  const std::string markup = ToUtf8(doc->GetElementByIndex(1)->OuterHTML());
  try {
    CallByName(doc, u"NoSuchMember");
    return 1;
  } catch (const Error& e) {
    if (e.Number() != 438) return 1;
  }
  std::vector<Variant> none;
  if (doc->Invoke(DISPID_clsDocument_ElementCount, CallKind::Get, none).ToInt32() != doc->ElementCount()) return 1;
  if (items != "fish & chips;caf\xC3\xA9;") {
    std::fprintf(stderr, "unexpected text: %s\n", items.c_str());
    return 1;
  }
  std::printf("brindle %s: %s\n", BRINDLE_VERSION_STRING, markup.c_str());
  return 0;
}
