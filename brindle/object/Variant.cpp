/*
 * Implements the conversions of Variant. Text is parsed as decimal or &H hexadecimal numbers. An
 * object gives the value of its default member, identifier 0. Each To/As accessor dispatches on
 * Type(), which is the std::variant index, so the VariantType enum must list the types in the same
 * order as the alternatives. Values with no form raise 13, and integers out of range raise 6.
 * Every public member is a function-try-block that turns std::bad_alloc into error 7.
 */
#include <brindle/object/Variant.h>

#include <brindle/object/Error.h>
#include <brindle/object/Members.h>
#include <brindle/object/OutOfMemory.h>
#include <brindle/text/TextCompare.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace brindle {

namespace {

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

// Reads text as a number: blanks around it, an optional sign, digits with an optional fraction and exponent,
// or &H followed by hexadecimal digits. Anything else is a type mismatch.
double ParseNumber(std::u16string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  s = s.substr(b, e - b);
  if (s.empty()) Raise(ErrorNumber::TypeMismatch);
  // The size test requires at least one digit after the prefix, so "&H" alone falls through to the
  // decimal path and raises 13.
  if (s.size() > 2 && s[0] == u'&' && (s[1] == u'H' || s[1] == u'h')) {
    uint64_t v = 0;
    for (size_t i = 2; i < s.size(); ++i) {
      char16_t c = s[i];
      const int d = HexDigitValue(c);
      // Digits may sit only at positions 2 to 17, at most 16 of them, so v cannot wrap around 64
      // bits; "&HFF" gives 255.
      if (d < 0 || i > 17) Raise(ErrorNumber::TypeMismatch);
      v = v * 16 + static_cast<uint64_t>(d);
    }
    return static_cast<double>(v);
  }
  // strtod reads narrow text, so only characters checked below are copied into this buffer.
  std::string ascii;
  ascii.reserve(s.size());
  size_t i = 0;
  auto digits = [&]() {
    size_t n = 0;
    while (i < s.size() && s[i] >= u'0' && s[i] <= u'9') ascii += static_cast<char>(s[i++]), ++n;
    return n;
  };
  if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) ascii += static_cast<char>(s[i++]);
  size_t n = digits();
  if (i < s.size() && s[i] == u'.') {
    ascii += '.';
    ++i;
    n += digits();
  }
  // "." alone has no digits and raises 13; "5." and ".5" are both accepted.
  if (n == 0) Raise(ErrorNumber::TypeMismatch);
  if (i < s.size() && (s[i] == u'e' || s[i] == u'E')) {
    ascii += 'e';
    ++i;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) ascii += static_cast<char>(s[i++]);
    // An exponent needs digits: "1e" and "1e+" raise 13.
    if (digits() == 0) Raise(ErrorNumber::TypeMismatch);
  }
  // Trailing characters after the number, as in "12abc", raise 13.
  if (i != s.size()) Raise(ErrorNumber::TypeMismatch);
  // A value too large for a double comes back from strtod as infinity; ToInt32 then raises 6.
  return std::strtod(ascii.c_str(), nullptr);
}

std::u16string Widen(const char* s) {
  std::u16string out;
  while (*s) out += static_cast<char16_t>(*s++);
  return out;
}

// The default member's value of an object, for conversions.
Variant DefaultValue(const Ref<Object>& o) {
  if (!o) Raise(ErrorNumber::ObjectNotSet);
  std::vector<Variant> none;
  Variant v;
  try {
    v = o->Invoke(0, CallKind::Get, none);
  } catch (const Error& e) {
    if (e.Number() == ErrorNumber::NoSuchMember) Raise(ErrorNumber::TypeMismatch);
    throw;
  }
  if (v.IsObject()) Raise(ErrorNumber::TypeMismatch);
  return v;
}

}  // namespace

Variant Variant::Null() try {
  Variant v;
  // NullTag is the second alternative, which keeps Null apart from Empty (monostate).
  v.v_ = NullTag{};
  return v;
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

Variant Variant::Int32Array(int32_t lowerBound, std::vector<int32_t> values) try {
  Variant v;
  v.v_ = Int32ArrayValue{lowerBound, std::move(values)};
  return v;
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

Variant Variant::ByteArray(std::vector<uint8_t> bytes) try {
  Variant v;
  v.v_ = std::move(bytes);
  return v;
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

bool Variant::IsNumeric() const noexcept {
  VariantType t = Type();
  return t == VariantType::Boolean || t == VariantType::Int32 || t == VariantType::Double;
}

double Variant::ToDouble() const try {
  switch (Type()) {
    case VariantType::Empty: return 0;
    // True is -1, following the automation rule.
    case VariantType::Boolean: return std::get<bool>(v_) ? -1 : 0;
    case VariantType::Int32: return std::get<int32_t>(v_);
    case VariantType::Double: return std::get<double>(v_);
    case VariantType::String: return ParseNumber(std::get<std::u16string>(v_));
    case VariantType::Object: return DefaultValue(std::get<Ref<Object>>(v_)).ToDouble();
    // Null and both array types reach this branch.
    default: Raise(ErrorNumber::TypeMismatch);
  }
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

int32_t Variant::ToInt32() const try {
  switch (Type()) {
    case VariantType::Int32: return std::get<int32_t>(v_);
    case VariantType::Boolean: return std::get<bool>(v_) ? -1 : 0;
    case VariantType::Empty: return 0;
    default: break;
  }
  double d = ToDouble();
  if (std::isnan(d)) Raise(ErrorNumber::Overflow);
  // 2.5 rounds to 2 and 3.5 to 4; 2147483647.5 rounds to 2147483648 and raises 6 below.
  double r = std::nearbyint(d);  // the default rounding mode rounds half to even, as automation does
  if (r < -2147483648.0 || r > 2147483647.0) Raise(ErrorNumber::Overflow);
  return static_cast<int32_t>(r);
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

bool Variant::ToBool() const try {
  switch (Type()) {
    case VariantType::Boolean: return std::get<bool>(v_);
    case VariantType::String: {
      const std::u16string& s = std::get<std::u16string>(v_);
      // Matched without regard to case, so "TRUE" is true; "yes" goes to ParseNumber and raises
      // 13.
      if (SameAsciiName(s, u"True")) return true;
      if (SameAsciiName(s, u"False")) return false;
      return ParseNumber(s) != 0;
    }
    case VariantType::Object: return DefaultValue(std::get<Ref<Object>>(v_)).ToBool();
    default: return ToDouble() != 0;
  }
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

std::u16string Variant::ToString() const try {
  switch (Type()) {
    case VariantType::Empty: return {};
    case VariantType::String: return std::get<std::u16string>(v_);
    case VariantType::Boolean: return std::get<bool>(v_) ? u"True" : u"False";
    case VariantType::Int32: return Widen(std::to_string(std::get<int32_t>(v_)).c_str());
    case VariantType::Double: {
      double d = std::get<double>(v_);
      // -0.0 compares equal to 0, so it also prints "0".
      if (d == 0) return u"0";
      char buf[64];
      // %.15G keeps 15 significant digits: 0.1 gives "0.1" and 1e20 gives "1E+20".
      std::snprintf(buf, sizeof buf, "%.15G", d);
      return Widen(buf);
    }
    case VariantType::Object: return DefaultValue(std::get<Ref<Object>>(v_)).ToString();
    default: Raise(ErrorNumber::TypeMismatch);
  }
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

Ref<Object> Variant::ToObject() const try {
  if (Type() != VariantType::Object) Raise(ErrorNumber::TypeMismatch);
  // Returns a new counted reference; a Variant holding a null reference gives null without an
  // error.
  return std::get<Ref<Object>>(v_);
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

const Int32ArrayValue& Variant::AsInt32Array() const try {
  if (Type() != VariantType::Int32Array) Raise(ErrorNumber::TypeMismatch);
  // The returned reference points into v_, so it is valid only until this Variant is changed or
  // destroyed.
  return std::get<Int32ArrayValue>(v_);
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

const std::vector<uint8_t>& Variant::AsByteArray() const try {
  if (Type() != VariantType::ByteArray) Raise(ErrorNumber::TypeMismatch);
  return std::get<std::vector<uint8_t>>(v_);
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

}  // namespace brindle
