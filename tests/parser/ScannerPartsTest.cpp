// The scanner's own entry points, below the parser.

#include "TestSupport.h"

#include <brindle/parser/EntityTable.h>

#include <brindle/parser/MarkupText.h>

#if defined(__unix__)
#include <sys/mman.h>
#include <unistd.h>
#endif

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
  const EntityTable& entities = ParserAccess::Entities(SharedParser());
  for (const Case& c : cases) {
    const std::u16string_view text(c.text);
    std::u16string out(text.size(), u'-');
    const int32_t n = markup::DecodeText(text, 0, static_cast<int32_t>(text.size()), c.dropLineBreaks, &entities,
                                         out.data(), c.limit);
    if (!c.decoded) {
      EXPECT_EQ(n, -1) << S(text);
    } else {
      ASSERT_GE(n, 0) << S(text);
      EXPECT_EQ(out.substr(0, static_cast<size_t>(n)), c.decoded);
    }
  }
}

#if defined(__unix__)
TEST(Scanner, DecodeTextWithALimitReadsNoFurtherThanItMayWrite) {
  // End-tag names are decoded with a limit over stretches that may run to a '>' far away; reading past what the
  // limit allows would make many of them quadratic. The units past the limit lie on a page that cannot be read.
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  void* map = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(map, MAP_FAILED);
  ASSERT_EQ(mprotect(static_cast<char*>(map) + page, page, PROT_NONE), 0);
  const size_t units = page / sizeof(char16_t);
  auto* u = static_cast<char16_t*>(map);
  for (size_t i = 0; i < units; ++i) u[i] = i % 50 == 7 ? u'\r' : u'n';
  const std::u16string_view text(u, units * 4);  // the text goes on, unreadably, past the page
  const EntityTable& entities = ParserAccess::Entities(SharedParser());
  std::u16string out(units, u'-');
  for (const int32_t limit : {0, 1, 7, 8, 9, 100, static_cast<int32_t>(units) - 1}) {
    EXPECT_EQ(markup::DecodeText(text, 0, static_cast<int32_t>(text.size()), false, &entities, out.data(), limit), -1);
  }
  munmap(map, 2 * page);
}
#endif

}  // namespace
}  // namespace brindle::test
