// The platform's file calls and the errors they raise.

#include "TestSupport.h"

#include <brindle/platform/Files.h>

#include <cstdio>
#include <functional>

namespace brindle::test {
namespace {

// Each path must make ReadFileBytes throw an Error carrying the listed number; a call that returns
// records a failure naming the path, and the loop still tries the rest.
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

// A failure the system explains says why, beside the file's name; a missing file needs no more than its number.
TEST(Files, FailuresNameTheFileAndTheSystemsReason) {
  // The joins below put names straight after this folder, relying on gtest's TempDir ending with a
  // separator.
  const std::string folder = ::testing::TempDir();
  const std::string blocker = folder + "brindle-files-blocker";
  // A plain file at this name makes blocker + "/page.html" fail with "Not a directory" rather than
  // a missing path.
  ReplaceWholeFile(blocker, "a file where a folder would be");
  const struct {
    const char* what;
    // The lambdas capture folder and blocker by reference, which outlive the loop.
    std::function<void()> call;
    int32_t error;
    std::string description;
  } cases[] = {
      {"reading a folder", [&] { ReadFileBytes(folder); }, 75,
       "Path/File access error: " + folder + " (Is a directory)"},
      {"replacing a folder", [&] { ReplaceWholeFile(folder, "x"); }, 75,
       "Path/File access error: " + folder + " (Is a directory)"},
      {"reading below a file", [&] { ReadFileBytes(blocker + "/page.html"); }, 76,
       "Path not found: " + blocker + "/page.html (Not a directory)"},
      {"a missing file", [&] { ReadFileBytes(folder + "no-such-brindle-page.html"); }, 53,
       "File not found: " + folder + "no-such-brindle-page.html"},
  };
  for (const auto& c : cases) {
    try {
      c.call();
      ADD_FAILURE() << c.what;
    } catch (const Error& e) {
      EXPECT_EQ(e.Number(), c.error) << c.what;
      EXPECT_EQ(ToUtf8(e.Description()), c.description) << c.what;
    }
  }
  // The checks above are EXPECTs that never return early, so this cleanup runs after every case
  // unless another exception escapes.
  std::remove(blocker.c_str());
}

}  // namespace
}  // namespace brindle::test
