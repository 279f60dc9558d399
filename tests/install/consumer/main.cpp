// A program built against an installed Brindle: it parses a page that needs the entity table, walks it with
// range-for and writes it back.

#include <brindle/brindle.h>
#include <brindle/version.h>

#include <cstdio>
#include <string>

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
  if (items != "fish & chips;caf\xC3\xA9;") {
    std::fprintf(stderr, "unexpected text: %s\n", items.c_str());
    return 1;
  }
  std::printf("brindle %s: %s\n", BRINDLE_VERSION_STRING, markup.c_str());
  return 0;
}
