#pragma once
// The load-and-save factory: parsers, serializers, input and output holders.

#include <brindle/base/export.h>
#include <brindle/object/Object.h>

#include <cstdint>
#include <string_view>

namespace brindle {

class clsLSInput;
class clsLSOutput;
class clsLSSerializer;
class clsParser;

/// Makes parsers, serializers, input holders and output holders. One instance per thread serves as the global object
/// (Global()); more can be made.
class BRINDLE_API clsImplementationLS : public Object {
 public:
  /// The global factory of the calling thread, made on first use.
  static clsImplementationLS& Global();

  /// A new parser (its creation reads the entity table and raises that load's error). `Mode` and `SchemaType`
  /// are not used: every parse is synchronous.
  Ref<clsParser> CreateLSParser(int32_t Mode = 1, std::u16string_view SchemaType = {});
  /// A new serializer.
  Ref<clsLSSerializer> CreateLSSerializer();
  /// A new, empty input holder.
  Ref<clsLSInput> CreateLSInput();
  /// A new, empty output holder.
  Ref<clsLSOutput> CreateLSOutput();

  const MemberTable* Members() const noexcept override;

 protected:
  // Objects of the library live on the heap, made by MakeRef and destroyed with their last reference, so a
  // counted reference can never reach one on the stack.
  ~clsImplementationLS() override = default;
};

}  // namespace brindle
