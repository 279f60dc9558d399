// The scanner's own entry points, below the parser.

#include "TestSupport.h"

#include <brindle/parser/MarkupScanner.h>

namespace brindle::test {
namespace {

TEST(Scanner, DecodeTextStopsAtItsLimit) {
  // Runs between references are copied whole: the limit holds for them as for each decoded unit.
  struct Case {
    const char16_t* text;
    bool dropLineBreaks;
    int32_t limit;
    const char16_t* decoded;  // null: over the limit
  };
  const Case cases[] = {
      {u"abc&amp;def", false, 7, u"abc&def"},
      {u"abc&amp;def", false, 6, nullptr},
      {u"abcdefghijk", false, 11, u"abcdefghijk"},
      {u"abcdefghijk", false, 10, nullptr},
      {u"&lt;abcdefghi&gt;", false, 11, u"<abcdefghi>"},
      {u"&lt;abcdefghi&gt;", false, 10, nullptr},
      {u"a\r\nbcdefghij\rk", true, 11, u"abcdefghijk"},
      {u"a\r\nb\rc", false, 9, u"a\r\nb\rc"},
      {u"", false, 0, u""},
  };
  const EntityTable& entities = SharedParser().Entities();
  for (const Case& c : cases) {
    const std::u16string_view text(c.text);
    std::u16string out(text.size(), u'-');
    const int32_t n = MarkupScanner::DecodeText(text, 0, static_cast<int32_t>(text.size()), c.dropLineBreaks, &entities,
                                                out.data(), c.limit);
    if (!c.decoded) {
      EXPECT_EQ(n, -1) << S(text);
    } else {
      ASSERT_GE(n, 0) << S(text);
      EXPECT_EQ(out.substr(0, static_cast<size_t>(n)), c.decoded);
    }
  }
}

}  // namespace
}  // namespace brindle::test
