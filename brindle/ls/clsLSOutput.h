#pragma once
// The holder of serialized markup.

#include <brindle/base/export.h>
#include <brindle/object/Object.h>

#include <string>

namespace brindle {

/// Where WriteToOutput puts markup: ByteStream receives the text (as 16-bit units); the other fields are the
/// caller's.
class BRINDLE_API clsLSOutput : public Object {
 public:
  const std::u16string& SystemId() const noexcept { return systemId_; }
  void SystemId(std::u16string value) { systemId_ = std::move(value); }
  const std::u16string& Encoding() const noexcept { return encoding_; }
  void Encoding(std::u16string value) { encoding_ = std::move(value); }
  const std::u16string& ByteStream() const noexcept { return byteStream_; }
  void ByteStream(std::u16string value) { byteStream_ = std::move(value); }

  const MemberTable* Members() const noexcept override;

 protected:
  // Objects of the library live on the heap, made by MakeRef and destroyed with their last reference, so a
  // counted reference can never reach one on the stack.
  ~clsLSOutput() override = default;

 private:
  std::u16string systemId_, encoding_, byteStream_;
};

}  // namespace brindle
