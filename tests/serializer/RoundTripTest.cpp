// Text to tree and back: written markup read again settles by the second round.

#include "TestSupport.h"

#include <filesystem>

namespace brindle::test {
namespace {

// Rejects comments, CDATA sections and processing instructions: their text is written escaped and read back
// raw, so it grows by one level of escaping on every round by design.
class DropRawNodes : public Object {
 public:
  int32_t GetIDOfName(std::u16string_view name) const override {
    return name == u"WhatToShow" ? 1 : name == u"AcceptNode" ? 2 : name == u"StartElement" ? 3 : -1;
  }
  Variant Invoke(int32_t id, CallKind, std::vector<Variant>&) override {
    if (id == 1) return Variant(Show_Comment | Show_CData_Section | Show_Processing_Instruction);
    return Variant(id == 2 ? Filter_Reject : Filter_Accept);
  }
};

TEST(RoundTrip, EveryCorpusPageSettlesByTheSecondRound) {
  const std::filesystem::path root(BRINDLE_CORPUS_DIR);
  if (!std::filesystem::exists(root)) GTEST_SKIP() << "corpus not present";
  Ref<clsParser> dropping = MakeRef<clsParser>();
  dropping->Filter(MakeRef<DropRawNodes>());
  clsParser& plain = SharedParser();
  size_t pages = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".html") continue;
    const std::u16string first =
        dropping->ParseBytes(ReadFileBytes(entry.path().string()))->DocumentElement()->OuterHTML();
    const std::u16string second = plain.ParseString(first)->DocumentElement()->OuterHTML();
    const std::u16string third = plain.ParseString(second)->DocumentElement()->OuterHTML();
    if (third != second) {
      size_t at = 0;
      while (at < second.size() && at < third.size() && second[at] == third[at]) ++at;
      ADD_FAILURE() << entry.path() << " differs at " << at << ": "
                    << S(std::u16string_view(second).substr(at > 40 ? at - 40 : 0, 120)) << " | "
                    << S(std::u16string_view(third).substr(at > 40 ? at - 40 : 0, 120));
    }
    ++pages;
  }
  EXPECT_EQ(pages, 1551u);
}

}  // namespace
}  // namespace brindle::test
