#pragma once
// The holder of the text a parser reads.

#include <brindle/object/Members.h>
#include <brindle/object/Object.h>
#include <brindle/object/Variant.h>

#include <string>

namespace brindle {

/// The input of a parse: the markup text and fields stored for the caller.
class clsLSInput : public Object {
 public:
  const std::u16string& StringData() const noexcept { return stringData_; }
  void StringData(std::u16string value) { stringData_ = std::move(value); }
  const std::u16string& SystemId() const noexcept { return systemId_; }
  void SystemId(std::u16string value) { systemId_ = std::move(value); }
  const std::u16string& PublicId() const noexcept { return publicId_; }
  void PublicId(std::u16string value) { publicId_ = std::move(value); }
  const std::u16string& BaseURI() const noexcept { return baseUri_; }
  void BaseURI(std::u16string value) { baseUri_ = std::move(value); }
  const std::u16string& Encoding() const noexcept { return encoding_; }
  void Encoding(std::u16string value) { encoding_ = std::move(value); }
  bool CertifiedText() const noexcept { return certifiedText_; }
  void CertifiedText(bool value) noexcept { certifiedText_ = value; }
  /// The bytes of StringData as stored: two per unit, low byte first (an empty array for empty text).
  std::vector<uint8_t> LSInputStream() const;

  const MemberTable* Members() const noexcept override;

 private:
  std::u16string stringData_, systemId_, publicId_, baseUri_, encoding_;
  bool certifiedText_ = false;
};

}  // namespace brindle
