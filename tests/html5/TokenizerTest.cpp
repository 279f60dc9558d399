// The HTML5 tokenizer beyond the html5lib tests: line breaks, the tree builder's hooks, and inputs built to make
// a careless tokenizer slow.

#include "TokenSink.h"

#include <gtest/gtest.h>

namespace brindle::test {
namespace {

using html5::State;

TEST(Html5Tokenizer, ReadsACrAtTheEndAsALineFeed) {
  EXPECT_EQ(Tokenize(u"a\r").tokens, std::vector<std::string>{"[\"Character\", \"a\\u000A\"]"});
}

}  // namespace
}  // namespace brindle::test
