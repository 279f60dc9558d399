/*
 * Builds the library's numbered run-time errors and the helpers that throw them. The constructor
 * fills an empty description from StandardDescription and prepares the narrow what() text once, so
 * what() itself never allocates. Every Raise helper first copies the caller's text; if that copy
 * has no memory, it throws error 7 through RaiseOutOfMemory instead. The constructor catches every
 * failure itself, so even a half-built error can still be thrown.
 */
#include <brindle/object/Error.h>

#include <brindle/text/TextConvert.h>

#include <new>
#include <string>

namespace brindle {

Error::Error(int32_t number, std::u16string description) noexcept
    : number_(number), description_(std::move(description)) {
  // Both texts need memory, which may be what ran out; the number is the error either way.
  try {
    // A number without a standard description keeps the description empty, and then the text is
    // the number alone.
    if (description_.empty()) description_ = StandardDescription(number);
    what_ = "run-time error " + std::to_string(number_);
    // For number 9 with no description given, the text becomes "run-time error 9: Subscript out of
    // range".
    if (!description_.empty()) what_ += ": " + TextToBytes(description_);
  } catch (...) {
    what_.clear();
  }
}

const char* Error::what() const noexcept {
  if (!what_.empty()) return what_.c_str();
  // Error 7 is the likely cause of an empty what_, so it keeps its full text as a literal that
  // needs no memory.
  return number_ == ErrorNumber::OutOfMemory ? "run-time error 7: Out of memory" : "run-time error";
}

std::u16string_view Error::StandardDescription(int32_t number) noexcept {
  switch (number) {
    case 5: return u"Invalid procedure call or argument";
    case 6: return u"Overflow";
    case 7: return u"Out of memory";
    case 9: return u"Subscript out of range";
    case 13: return u"Type mismatch";
    case 52: return u"Bad file name or number";
    case 53: return u"File not found";
    case 75: return u"Path/File access error";
    case 76: return u"Path not found";
    case 91: return u"Object variable not set";
    case 429: return u"Cannot create object";
    case 438: return u"Object doesn't support this property or method";
    case 450: return u"Wrong number of arguments or invalid property assignment";
    case 457: return u"This key is already associated with an element of this collection";
    default: return {};
  }
}

void Raise(int32_t number, std::u16string_view description) {
  std::u16string text;
  try {
    // This copy is the only allocation before the throw, so running out of memory here turns into
    // error 7.
    text = description;
  } catch (const std::bad_alloc&) {
    RaiseOutOfMemory();
  }
  throw Error(number, std::move(text));
}

void RaiseOutOfMemory() { throw Error(ErrorNumber::OutOfMemory); }

namespace {

// For 53 and "page.html" the description is "File not found: page.html".
[[noreturn]] void RaiseNaming(int32_t number, std::u16string_view what) {
  std::u16string description;
  try {
    description = Error::StandardDescription(number);
    description += u": ";
    description += what;
  } catch (const std::bad_alloc&) {
    RaiseOutOfMemory();
  }
  throw Error(number, std::move(description));
}

}  // namespace

void RaiseForFile(int32_t number, std::u16string_view path) { RaiseNaming(number, path); }

void RaiseNoSuchMember(std::u16string_view member) { RaiseNaming(ErrorNumber::NoSuchMember, member); }

}  // namespace brindle
