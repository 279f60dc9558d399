/*
 * Copies the stored markup text into the byte array LSInputStream returns, two bytes per UTF-16
 * unit.
 */
#include <brindle/ls/clsLSInput.h>

#include <brindle/object/Error.h>
#include <brindle/object/OutOfMemory.h>

#include <new>
#include <stdexcept>

namespace brindle {

std::vector<uint8_t> clsLSInput::LSInputStream() const try {
  std::vector<uint8_t> bytes;
  try {
    bytes.resize(stringData_.size() * 2);
  } catch (const std::bad_alloc&) {
    Raise(ErrorNumber::OutOfMemory);
  } catch (const std::length_error&) {
    // A size too large for a vector throws length_error, which is reported as lack of memory too.
    Raise(ErrorNumber::OutOfMemory);
  }
  size_t at = 0;
  for (const char16_t unit : stringData_) {
    // Example: the unit 0x20AC is stored as 0xAC, then 0x20.
    bytes[at++] = static_cast<uint8_t>(unit & 0xFF);
    bytes[at++] = static_cast<uint8_t>(unit >> 8);
  }
  return bytes;
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

}  // namespace brindle
