#pragma once
// The compiled form of a selector list, which the matcher reads.

#include <cstdint>
#include <string>
#include <vector>

namespace brindle::internal {

struct SelectorProgram {
  std::u16string Text;
  std::vector<std::u16string> Names;  // one type selector per entry of the list; empty: any element
};

}  // namespace brindle::internal
