// Text to tree and back: what the writer writes reads back to the same tree.

#include "TestSupport.h"
#include "TreeCompare.h"

#include <filesystem>

namespace brindle::test {
namespace {

using test::PrintTo;

// Empty when `markup` parsed, written and parsed again gives the same tree and the same text on the second
// writing; otherwise where the two first differ.
std::string RoundTripDifference(clsParser& parser, const Ref<clsDocument>& first) {
  // The document element is written once here, and that text is both the UTF-8 reference and the
  // input for the second parse.
  const std::u16string written = first->DocumentElement()->OuterHTML();
  // The UTF-8 writer is checked against the bytes of the 16-bit writing before any reparse, so a
  // mismatch is reported as its own cause and not as a tree difference.
  if (first->DocumentElement()->OuterHTMLUtf8() != ToUtf8(written)) return "the UTF-8 writing differs";
  const Ref<clsDocument> second = parser.ParseString(written);
  // Both tables are compared from record 0, the document record, and only the first difference
  // found is returned.
  if (std::string d = TreeDifference(Nodes(*first), 0, Nodes(*second), 0); !d.empty()) return d;
  // A tree can read back the same yet write differently; this makes the writing stable after one
  // round, so writing, parsing and writing again gives identical text.
  if (second->DocumentElement()->OuterHTML() != written) return "the second writing differs";
  return {};
}

TEST(RoundTrip, EveryCorpusPageReadsBackToTheSameTree) {
  const std::filesystem::path root = CorpusDir();
  // Without the corpus directory the test is skipped, not failed.
  if (!std::filesystem::exists(root)) GTEST_SKIP() << "corpus not present";
  clsParser& parser = SharedParser();
  size_t pages = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    // Only regular files ending in .html are counted and checked; every other entry is passed
    // over.
    if (!entry.is_regular_file() || entry.path().extension() != ".html") continue;
    // Pages are parsed from their raw bytes with ParseBytes, not from 16-bit text.
    const std::string difference = RoundTripDifference(parser, parser.ParseBytes(ReadFile(entry.path().string())));
    EXPECT_EQ(difference, "") << entry.path();
    ++pages;
  }
  // The fixed count fails the test when pages are missing or added, even if every page that was
  // read passed.
  EXPECT_EQ(pages, 1551u);
}

struct RoundTripCase {
  const char* markup;
};

class RoundTripOf : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(RoundTripOf, ReadsBackToTheSameTree) {
  // The markup is printed on failure so that the failing case can be seen.
  EXPECT_EQ(RoundTripDifference(SharedParser(), Parse(GetParam().markup)), "") << GetParam().markup;
}

// Shapes that once changed on a round trip.
INSTANTIATE_TEST_SUITE_P(
    Markup, RoundTripOf,
    ::testing::Values(RoundTripCase{"<div><div></div></div>"}, RoundTripCase{"<img src='a.gif'/><p>x</p>"},
                      RoundTripCase{"<?xml version=\"1.0\"?><r/>"},
                      RoundTripCase{"<a href=\"a.html\"\ntitle=\"t\">x</a>"}, RoundTripCase{"<!doctype html><p>"},
                      RoundTripCase{"<script><!-- if (a < b) x = '&amp;'; --></script>"},
                      RoundTripCase{"<style><![CDATA[ a > b ]]></style>"}, RoundTripCase{"<a href=x HREF=y>t</a>"},
                      RoundTripCase{"<p title=\"a&#13;&#10;b\">x</p>"}, RoundTripCase{"<a&#32;b>x</a&#32;b>"},
                      RoundTripCase{"<a href = \"x\">"}, RoundTripCase{"<!DOCTYPE html><body>x</body></html>"},
                      RoundTripCase{"<?php echo ?>x</php>"}, RoundTripCase{"<?php x>y</php>"}, RoundTripCase{"a<!x>b"},
                      RoundTripCase{"<p>a </b 'x <b>bold</b> y</p>"}, RoundTripCase{"<!--a--"},
                      RoundTripCase{"<![CDATA[a]"}, RoundTripCase{"<a/b/>c</a/b>"}, RoundTripCase{"<a \"q/\"=1>x</a>"},
                      RoundTripCase{"<x&#33;>y"}, RoundTripCase{"<&#63;x>y</&#63;x>"}, RoundTripCase{"<>x</>"},
                      RoundTripCase{"< a>x"}, RoundTripCase{"<r><!DAT & ]]></r>"},
                      RoundTripCase{"<x><!DOCTYPE x></x></x>"}, RoundTripCase{"<x><!DOCTYPE x>t</x>"}),
    CaseName<::testing::TestParamInfo<RoundTripCase>>);

}  // namespace
}  // namespace brindle::test
