#pragma once
// The holder of the text a parser reads.

#include <brindle/base/export.h>
#include <brindle/object/Object.h>
#include <brindle/object/Variant.h>

#include <cstdint>
#include <string>
#include <vector>

namespace brindle {

/// The input of a parse: the markup text and fields stored for the caller.
class BRINDLE_API clsLSInput : public Object {
 public:
  /// The markup text a parse reads; empty at creation.
  const std::u16string& StringData() const noexcept { return stringData_; }
  /// Stores the markup text; never fails.
  void StringData(std::u16string value) { stringData_ = std::move(value); }
  /// The system identifier kept for the caller; empty at creation.
  const std::u16string& SystemId() const noexcept { return systemId_; }
  /// Stores the system identifier; never fails.
  void SystemId(std::u16string value) { systemId_ = std::move(value); }
  /// The public identifier kept for the caller; empty at creation.
  const std::u16string& PublicId() const noexcept { return publicId_; }
  /// Stores the public identifier; never fails.
  void PublicId(std::u16string value) { publicId_ = std::move(value); }
  /// The path the text was read from by a parse of a file; empty at creation.
  const std::u16string& BaseURI() const noexcept { return baseUri_; }
  /// Stores the base address; never fails.
  void BaseURI(std::u16string value) { baseUri_ = std::move(value); }
  /// The encoding name kept for the caller (a parse does not consult it); empty at creation.
  const std::u16string& Encoding() const noexcept { return encoding_; }
  /// Stores the encoding name; never fails.
  void Encoding(std::u16string value) { encoding_ = std::move(value); }
  /// A flag kept for the caller; false at creation.
  bool CertifiedText() const noexcept { return certifiedText_; }
  /// Stores the flag; never fails.
  void CertifiedText(bool value) noexcept { certifiedText_ = value; }
  /// The bytes of StringData as stored: two per unit, low byte first (an empty array for empty text). Raises
  /// error 7 when there is no memory for them.
  std::vector<uint8_t> LSInputStream() const;

  const MemberTable* Members() const noexcept override;

 protected:
  // Objects of the library live on the heap, made by MakeRef and destroyed with their last reference, so a
  // counted reference can never reach one on the stack.
  ~clsLSInput() override = default;

 private:
  std::u16string stringData_, systemId_, publicId_, baseUri_, encoding_;
  bool certifiedText_ = false;
};

}  // namespace brindle
