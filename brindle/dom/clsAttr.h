#pragma once
// A detached copy of one attribute, with the coordinates it came from.

#include <brindle/base/export.h>
#include <brindle/object/Object.h>

#include <cstdint>
#include <string>

namespace brindle {

class clsElement;

/// An attribute as a value object: its name, value and id flag, and where it was copied from (the owning
/// element's index, the attribute's position, the view it was made through). Changing it changes nothing in
/// the document until it is handed back to SetAttributeNode.
class BRINDLE_API clsAttr : public Object {
 public:
  /// An attribute object with NodeIndex and AttrIndex 0, no owner, empty name and value and both flags false.
  clsAttr();
  /// The index of the owning element in its document's table; 0 when the object was not made from a document.
  int32_t NodeIndex() const noexcept { return nodeIndex_; }
  /// Stores another owner index; nothing in the document changes.
  void NodeIndex(int32_t value) noexcept { nodeIndex_ = value; }
  /// The attribute's position in its element when the object was made; 0 when it was not made from a document.
  int32_t AttrIndex() const noexcept { return attrIndex_; }
  /// Stores another position; nothing in the document changes.
  void AttrIndex(int32_t value) noexcept { attrIndex_ = value; }
  /// The view the object was made through; null when it was made without one.
  Ref<clsElement> OwnerElement() const noexcept;
  /// Stores another owning view (null allowed); never fails.
  void OwnerElement(Ref<clsElement> value) noexcept;
  /// The attribute's name; empty when none was given.
  const std::u16string& Name() const noexcept { return name_; }
  /// Stores another name; nothing in the document changes.
  void Name(std::u16string value) { name_ = std::move(value); }
  /// A flag kept for the caller; false unless the caller sets it.
  bool Specified() const noexcept { return specified_; }
  /// Stores the flag; never fails.
  void Specified(bool value) noexcept { specified_ = value; }
  /// The attribute's value; empty when none was given.
  const std::u16string& Value() const noexcept { return value_; }
  /// Stores another value; nothing in the document changes.
  void Value(std::u16string value) { value_ = std::move(value); }
  /// True when the attribute was copied as an id attribute; false otherwise.
  bool IsID() const noexcept { return isId_; }
  /// Stores the id flag; nothing in the document changes.
  void IsID(bool value) noexcept { isId_ = value; }
  /// The Name field; empty when none was given.
  const std::u16string& NodeName() const noexcept { return name_; }
  /// Stores `value` in the Name field; never fails.
  void NodeName(std::u16string value) { name_ = std::move(value); }
  /// The Value field; empty when none was given.
  const std::u16string& NodeValue() const noexcept { return value_; }
  /// Stores `value` in the Value field; never fails.
  void NodeValue(std::u16string value) { value_ = std::move(value); }

  const MemberTable* Members() const noexcept override;

 protected:
  // Objects of the library live on the heap, made by MakeRef and destroyed with their last reference, so a
  // counted reference can never reach one on the stack.
  ~clsAttr() override;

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
