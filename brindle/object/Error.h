#pragma once
// The one exception type of the library: a numbered run-time error.

#include <brindle/base/export.h>

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

namespace brindle {

/// Run-time error numbers the library raises.
namespace ErrorNumber {
inline constexpr int32_t InvalidCall = 5;  ///< invalid procedure call or argument
inline constexpr int32_t Overflow = 6;     ///< a number does not fit the target type
inline constexpr int32_t OutOfMemory = 7;
inline constexpr int32_t SubscriptOutOfRange = 9;
inline constexpr int32_t TypeMismatch = 13;
inline constexpr int32_t BadFileName = 52;
inline constexpr int32_t FileNotFound = 53;
inline constexpr int32_t PathFileAccess = 75;
inline constexpr int32_t PathNotFound = 76;
inline constexpr int32_t ObjectNotSet = 91;
inline constexpr int32_t CannotCreateObject = 429;
inline constexpr int32_t NoSuchMember = 438;
inline constexpr int32_t WrongArgumentCount = 450;
inline constexpr int32_t KeyInUse = 457;
}  // namespace ErrorNumber

/// The failure code of run-time error `number` at the component boundary: the facility of run-time errors
/// (0x800A0000) with the number in its low 16 bits.
constexpr uint32_t FailureCode(int32_t number) noexcept {
  return 0x800A0000u | (static_cast<uint32_t>(number) & 0xFFFFu);
}

/// A run-time error: its number and a description. At the component boundary it becomes FailureCode(number).
class BRINDLE_API Error : public std::exception {
 public:
  /// An error with the standard description of its number when `description` is empty. Never fails: without
  /// memory for the description, the error carries its number alone.
  explicit Error(int32_t number, std::u16string description = {}) noexcept;

  int32_t Number() const noexcept { return number_; }
  const std::u16string& Description() const noexcept { return description_; }
  /// The failure code of this error at the component boundary.
  uint32_t HResult() const noexcept { return FailureCode(number_); }
  const char* what() const noexcept override;

  /// The standard description of an error number ("Subscript out of range" for 9); empty for an unknown one.
  static std::u16string_view StandardDescription(int32_t number) noexcept;

 private:
  int32_t number_;
  std::u16string description_;
  std::string what_;
};

/// Throws Error(number, description); error 7 when there is no memory for the description.
[[noreturn]] BRINDLE_API void Raise(int32_t number, std::u16string_view description = {});
/// Throws error 7 (out of memory). It needs no memory, so it can report memory that ran out.
[[noreturn]] BRINDLE_API void RaiseOutOfMemory();
/// Throws error `number` described by its standard description and the file it concerns ("File not found:
/// page.html").
[[noreturn]] BRINDLE_API void RaiseForFile(int32_t number, std::u16string_view path);
/// Throws error 438 described by its standard description and the member's name.
[[noreturn]] BRINDLE_API void RaiseNoSuchMember(std::u16string_view member);

}  // namespace brindle
