// The platform's file calls and the errors they raise.

#include "TestSupport.h"

#include <brindle/platform/Files.h>

namespace brindle::test {
namespace {

TEST(Files, ReadingAMissingFileFails) {
  struct {
    std::string path;
    int32_t error;
  } cases[] = {{"/nonexistent-brindle-dir/file.html", 76}, {"/tmp/no-such-brindle-file.html", 53}, {"", 52}};
  for (const auto& c : cases) {
    try {
      ReadFileBytes(c.path);
      ADD_FAILURE() << c.path;
    } catch (const Error& e) {
      EXPECT_EQ(e.Number(), c.error) << c.path;
    }
  }
}

}  // namespace
}  // namespace brindle::test
