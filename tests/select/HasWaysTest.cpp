// :has() is answered in several ways (from below for a whole tree, per parent for chains of siblings, per table for
// one compound, or by a search below or after each element asked about); they must agree. Random pages and random
// relative selectors, from fixed seeds, are matched the matcher's way and by the search alone.

#include <brindle/select/Match.h>

#include "TestSupport.h"

#include <random>

namespace brindle::test {
namespace {

class Random {
 public:
  explicit Random(uint32_t seed) : engine_(seed) {}
  size_t Below(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(engine_); }
  template <size_t N>
  const char* Pick(const char* const (&items)[N]) {
    return items[Below(N)];
  }

 private:
  std::mt19937 engine_;
};

// A page of up to `elements` elements, a few levels deep and a few wide, with classes, ids and languages that the
// selectors below ask about.
std::string RandomPage(Random& random, size_t elements) {
  static constexpr const char* kNames[] = {"div", "div", "span", "b", "i", "section"};
  static constexpr const char* kAttributes[] = {"",      "",         " class=x", " class=y", " class='x y'",
                                                " id=k", " lang=en", " lang=fr"};
  std::string page = "<!DOCTYPE html><html><body>";
  std::vector<const char*> open;
  for (size_t made = 0; made < elements;) {
    const size_t step = random.Below(10);
    if (step < 3 && !open.empty()) {
      page += "</" + std::string(open.back()) + ">";
      open.pop_back();
    } else if (step < 4) {
      page += "t";
    } else {
      const char* name = random.Pick(kNames);
      page += "<" + std::string(name) + random.Pick(kAttributes) + ">";
      open.push_back(name);
      ++made;
      if (open.size() > 12) {
        page += "</" + std::string(open.back()) + ">";
        open.pop_back();
      }
    }
  }
  return page;
}

// A relative selector: an optional combinator first, then one to three compounds joined by combinators.
std::string RandomRelative(Random& random) {
  static constexpr const char* kCompounds[] = {"*",
                                               "div",
                                               "span",
                                               ".x",
                                               ".y",
                                               "b.x",
                                               ":not(.y)",
                                               ":is(b, .x)",
                                               ":where(span)",
                                               "div:first-child",
                                               ":nth-child(2n+1)",
                                               ":nth-last-child(1)",
                                               ":empty",
                                               ":nth-child(1 of .x)",
                                               ":is(div span)",
                                               ":not(div > b)",
                                               ":lang(en)",
                                               "[id]",
                                               ":only-of-type",
                                               "section:not(:first-of-type)",
                                               ":is(.x + *)",
                                               "i:nth-last-of-type(2)"};
  static constexpr const char* kCombinators[] = {" ", " > ", " + ", " ~ "};
  static constexpr const char* kFirst[] = {"", "", "> ", "+ ", "~ "};
  std::string relative = random.Pick(kFirst);
  const size_t compounds = 1 + random.Below(3);
  for (size_t i = 0; i < compounds; ++i) {
    if (i > 0) relative += random.Pick(kCombinators);
    relative += random.Pick(kCompounds);
  }
  return relative;
}

std::string RandomSelector(Random& random) {
  std::string list = RandomRelative(random);
  if (random.Below(3) == 0) list += ", " + RandomRelative(random);
  switch (random.Below(5)) {
    case 0: return "div:has(" + list + ")";
    case 1: return ":has(" + list + ") > *";
    case 2: return ":not(:has(" + list + "))";
    case 3: return ":is(span, :has(" + list + ")) + *";
    default: return "*:has(" + list + "):nth-child(odd)";
  }
}

TEST(HasWays, TheMatchersWaysAgreeWithTheSearchOnRandomPages) {
  Random random(20240611);
  Ref<clsParser> html5 = MakeRef<clsParser>();
  html5->Mode(ParserMode_Html5);
  int compared = 0, matched = 0;
  for (int page = 0; page < 30; ++page) {
    const std::string markup = RandomPage(random, 20 + random.Below(120));
    Ref<clsDocument> doc = page % 3 == 2 ? Parse(markup) : html5->ParseString(U(markup));
    const NodeTable& nodes = Nodes(*doc);
    for (int query = 0; query < 40; ++query) {
      const std::string text = RandomSelector(random);
      const Selector selector(U(text));
      std::vector<int32_t> chosen, searched;
      select::SelectAll(selector.Program(), nodes, 0, chosen);
      select::SelectAll(selector.Program(), nodes, 0, searched, SIZE_MAX, select::HasWay::Search);
      ASSERT_EQ(chosen, searched) << text << "\non " << markup;
      ++compared;
      if (!chosen.empty()) ++matched;
    }
  }
  // The pages and selectors are such that most queries find something: an agreement on nothing proves little.
  EXPECT_GT(matched, compared / 3);
}

}  // namespace
}  // namespace brindle::test
