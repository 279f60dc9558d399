#include <brindle/parser/clsLSInput.h>

namespace brindle {

std::vector<uint8_t> clsLSInput::LSInputStream() const { return {}; }

const MemberTable* clsLSInput::Members() const noexcept { return nullptr; }

}  // namespace brindle
