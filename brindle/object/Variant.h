#pragma once
// The value that travels through calls by name: empty, null, a flag, a number, text, an object or an array.

#include <brindle/base/export.h>
#include <brindle/object/Object.h>

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace brindle {

/// What a Variant holds.
enum class VariantType : uint8_t { Empty, Null, Boolean, Int32, Double, String, Object, Int32Array, ByteArray };

/// A one-dimensional array of 32-bit integers with its lower bound (subscripts LowerBound .. LowerBound+size-1).
struct Int32ArrayValue {
  int32_t LowerBound = 0;
  std::vector<int32_t> Values;
  /// The highest subscript; LowerBound - 1 for an array without elements.
  int32_t UpperBound() const noexcept { return LowerBound + static_cast<int32_t>(Values.size()) - 1; }
  friend bool operator==(const Int32ArrayValue&, const Int32ArrayValue&) = default;
};

/// A value of one of the automation kinds. Conversions follow the automation rules; a value that cannot be
/// converted raises error 13 (a number out of range raises 6).
class BRINDLE_API Variant {
 public:
  Variant() noexcept = default;
  // Only a real bool becomes a Boolean: a pointer (a narrow string literal above all) would otherwise turn into
  // `true` through the built-in pointer-to-bool conversion.
  template <std::same_as<bool> B>
  Variant(B v) : v_(static_cast<bool>(v)) {}
  Variant(int32_t v) : v_(v) {}
  Variant(double v) : v_(v) {}
  Variant(std::u16string v) : v_(std::move(v)) {}
  Variant(std::u16string_view v) : v_(std::u16string(v)) {}
  Variant(const char16_t* v) : v_(std::u16string(v ? v : u"")) {}
  /// Narrow text has no encoding the library could assume: pass UTF-16 (u"...") or convert with FromUtf8.
  Variant(const char*) = delete;
  template <class T>
  Variant(const Ref<T>& o) : v_(Ref<Object>(o)) {}
  template <class T>
  Variant(Ref<T>&& o) : v_(Ref<Object>(std::move(o))) {}
  Variant(std::nullptr_t) : v_(Ref<Object>()) {}

  /// The Null value (no valid data), distinct from Empty.
  static Variant Null();
  /// An array of 32-bit integers whose first subscript is `lowerBound`.
  static Variant Int32Array(int32_t lowerBound, std::vector<int32_t> values);
  /// An array of bytes, first subscript 0.
  static Variant ByteArray(std::vector<uint8_t> bytes);

  VariantType Type() const noexcept { return static_cast<VariantType>(v_.index()); }
  bool IsEmpty() const noexcept { return Type() == VariantType::Empty; }
  bool IsNull() const noexcept { return Type() == VariantType::Null; }
  /// True when the value is an object reference, possibly to nothing.
  bool IsObject() const noexcept { return Type() == VariantType::Object; }
  /// True for Boolean, Int32 and Double values.
  bool IsNumeric() const noexcept;

  /// The value as a 32-bit integer (Empty is 0, true is -1, a Double is rounded half to even, text is read as a
  /// number, an object gives its default member); error 13 when it has no numeric form, 6 when out of range.
  int32_t ToInt32() const;
  /// The value as a double; error 13 when it has no numeric form.
  double ToDouble() const;
  /// The value as a flag: a number is true when not 0; text "True"/"False" or a number; error 13 otherwise.
  bool ToBool() const;
  /// The value as text (Empty is "", true is "True", numbers in their shortest form); error 13 for Null, arrays
  /// and objects without a default member that has a text form.
  std::u16string ToString() const;
  /// The object reference held (possibly to nothing); error 13 when the value is not an object reference.
  Ref<Object> ToObject() const;
  /// The array of 32-bit integers held; error 13 for any other value.
  const Int32ArrayValue& AsInt32Array() const;
  /// The array of bytes held; error 13 for any other value.
  const std::vector<uint8_t>& AsByteArray() const;

 private:
  struct NullTag {
    friend bool operator==(NullTag, NullTag) = default;
  };
  std::variant<std::monostate, NullTag, bool, int32_t, double, std::u16string, Ref<Object>, Int32ArrayValue,
               std::vector<uint8_t>>
      v_;
};

}  // namespace brindle
