#pragma once
// A detached copy of one attribute, with the coordinates it came from.

#include <brindle/object/Members.h>
#include <brindle/object/Object.h>

#include <cstdint>
#include <string>

namespace brindle {

class clsElement;

/// An attribute as a value object: its name, value and id flag, and where it was copied from (the owning
/// element's index, the attribute's position, the view it was made through). Changing it changes nothing in
/// the document until it is handed back to SetAttributeNode.
class clsAttr : public Object {
 public:
  clsAttr();
  ~clsAttr() override;
  int32_t NodeIndex() const noexcept { return nodeIndex_; }
  void NodeIndex(int32_t value) noexcept { nodeIndex_ = value; }
  int32_t AttrIndex() const noexcept { return attrIndex_; }
  void AttrIndex(int32_t value) noexcept { attrIndex_ = value; }
  Ref<clsElement> OwnerElement() const noexcept;
  void OwnerElement(Ref<clsElement> value) noexcept;
  const std::u16string& Name() const noexcept { return name_; }
  void Name(std::u16string value) { name_ = std::move(value); }
  bool Specified() const noexcept { return specified_; }
  void Specified(bool value) noexcept { specified_ = value; }
  const std::u16string& Value() const noexcept { return value_; }
  void Value(std::u16string value) { value_ = std::move(value); }
  bool IsID() const noexcept { return isId_; }
  void IsID(bool value) noexcept { isId_ = value; }
  /// The Name field.
  const std::u16string& NodeName() const noexcept { return name_; }
  void NodeName(std::u16string value) { name_ = std::move(value); }
  /// The Value field.
  const std::u16string& NodeValue() const noexcept { return value_; }
  void NodeValue(std::u16string value) { value_ = std::move(value); }

  const MemberTable* Members() const noexcept override;

 private:
  int32_t nodeIndex_ = 0;
  int32_t attrIndex_ = 0;
  Ref<clsElement> ownerElement_;
  std::u16string name_;
  bool specified_ = false;
  std::u16string value_;
  bool isId_ = false;
};

}  // namespace brindle
