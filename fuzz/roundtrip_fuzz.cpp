// What the writer writes reads back to the same tree: any text is parsed, written, parsed again and written
// again; the two trees must be the same node for node and the two written texts equal. The input is read as
// file bytes and as raw 16-bit units, so every unit value reaches both the scanner and the writer.

#include "FuzzSupport.h"
#include "TreeCompare.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

using namespace brindle;

constexpr const char* kTarget = "roundtrip_fuzz";

clsParser& SharedParser() {
  static Ref<clsParser> parser = MakeRef<clsParser>();
  return *parser;
}

void RoundTrip(const Ref<clsDocument>& first) {
  clsParser& parser = SharedParser();
  const std::u16string written = first->DocumentElement()->OuterHTML();
  if (first->DocumentElement()->OuterHTMLUtf8() != ToUtf8(written))
    fuzz::Fail(kTarget, "the UTF-8 writing is not the bytes of the text\n  written: " + ToUtf8(written));
  const Ref<clsDocument> second = parser.ParseString(written);
  fuzz::Require(kTarget, fuzz::CheckInvariants(DocumentAccess::Nodes(*second)));
  if (std::string d = test::TreeDifference(DocumentAccess::Nodes(*first), 0, DocumentAccess::Nodes(*second), 0);
      !d.empty())
    fuzz::Fail(kTarget, "the tree changed on reading the written text back\n  written: " + ToUtf8(written) + "\n" + d);
  const std::u16string again = second->DocumentElement()->OuterHTML();
  if (again != written)
    fuzz::Fail(kTarget, "the second writing differs\n  first:  " + ToUtf8(written) + "\n  second: " + ToUtf8(again));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  RoundTrip(SharedParser().ParseBytes(bytes));
  // Byte pairs as units, low byte first; an odd last byte stands alone.
  std::u16string units((size + 1) / 2, u'\0');
  for (size_t i = 0; i < size; ++i)
    units[i / 2] |= static_cast<char16_t>(static_cast<unsigned>(data[i]) << (i % 2 ? 8 : 0));
  RoundTrip(SharedParser().ParseString(units));
  return 0;
}
