// File bytes to 16-bit text and back.

#include "TestSupport.h"

namespace brindle::test {
namespace {

TEST(TextConvert, DecodesUtf8AndKeepsEveryStrayByte) {
  struct {
    std::string bytes;
    std::u16string text;
  } cases[] = {
      {"plain ascii text, long enough for the fast path", u"plain ascii text, long enough for the fast path"},
      {"caf\xC3\xA9", u"caf\u00e9"},
      {"\xE4\xB8\xAD", u"\u4e2d"},
      {"\xF0\x9F\x98\x80", u"\xD83D\xDE00"},
      {"caf\xE9 latin-1", u"caf\u00e9 latin-1"},          // a lone Latin-1 byte stays that character
      {"\xC0\x80", u"\u00c0\u0080"},                      // overlong form: two stray bytes
      {"\xED\xA0\x80", u"\u00ed\u00a0\u0080"},            // an encoded surrogate is not well-formed
      {"\xE4\xB8", u"\u00e4\u00b8"},                      // cut short at the end
      {"\xF4\x90\x80\x80", u"\u00f4\u0090\u0080\u0080"},  // above U+10FFFF
      {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
  };
  for (const auto& c : cases) EXPECT_EQ(BytesToText(c.bytes), c.text) << c.bytes;
}

TEST(TextConvert, EncodesUtf8WithUnpairedSurrogatesReplaced) {
  EXPECT_EQ(TextToBytes(u"caf\u00e9 \u4e2d \xD83D\xDE00"), "caf\xC3\xA9 \xE4\xB8\xAD \xF0\x9F\x98\x80");
  EXPECT_EQ(TextToBytes(std::u16string(1, char16_t{0xD800}) + u"x"), "\xEF\xBF\xBDx");
  EXPECT_EQ(TextToBytes(std::u16string(1, char16_t{0xDC00})), "\xEF\xBF\xBD");
}

}  // namespace
}  // namespace brindle::test
