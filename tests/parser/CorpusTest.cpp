// Every page of the shared corpus parses into a consistent table.

#include "TestSupport.h"

#include <filesystem>

namespace brindle::test {
namespace {

TEST(Corpus, EveryPageParsesWithConsistentLinks) {
  const std::filesystem::path root = CorpusDir();
  // A missing corpus skips the test instead of failing it.
  if (!std::filesystem::exists(root)) GTEST_SKIP() << "corpus not present";
  size_t pages = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    // Directories and files with any other extension are passed over and not counted.
    if (!entry.is_regular_file() || entry.path().extension() != ".html") continue;
    Ref<clsDocument> doc = SharedParser().ParseString(BytesToText(ReadFile(entry.path().string())));
    const NodeTable& nodes = Nodes(*doc);
    const std::string broken = CheckInvariants(nodes);
    // ADD_FAILURE records the fault and keeps looping, so one run reports every broken page.
    if (!broken.empty()) ADD_FAILURE() << entry.path() << ": " << broken;
    if (nodes.ElementCount() < 1) ADD_FAILURE() << entry.path() << ": no nodes";
    ++pages;
  }
  // The exact count makes any page added to or lost from the corpus fail the test.
  EXPECT_EQ(pages, 1551u);
}

}  // namespace
}  // namespace brindle::test
