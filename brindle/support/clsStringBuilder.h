#pragma once
// A growable text buffer: pieces are appended into spare room, so building a long text copies each piece once.

#include <brindle/object/Members.h>
#include <brindle/object/Object.h>

namespace brindle {

class clsStringBuilder : public Object {
 public:
  const MemberTable* Members() const noexcept override;
};

}  // namespace brindle
