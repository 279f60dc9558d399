/*
 * Finds members in a class's constant table, either by name without regard to case or by
 * identifier, and dispatches calls through InvokeRow. InvokeRow checks the call kind and the
 * argument count before it calls the row's invoker. CallByName chains GetIDOfName, Invoke and
 * InvokeRow, so every late-bound call passes the same checks. Each entry point is a
 * function-try-block that turns std::bad_alloc into error 7.
 */
#include <brindle/object/Members.h>

#include <brindle/object/OutOfMemory.h>
#include <brindle/text/TextCompare.h>

namespace brindle {

namespace {

// Widens the decimal digits one by one: 12 becomes u"12", used to name an unknown identifier in
// error 438.
std::u16string IdText(int32_t id) {
  std::u16string text;
  for (char c : std::to_string(id)) text += static_cast<char16_t>(c);
  return text;
}

}  // namespace

const MemberRow* MemberTable::FindName(std::u16string_view name) const noexcept {
  // Scans in row order, so only the first of two rows with the same name can ever be found.
  for (size_t i = 0; i < Count; ++i)
    if (SameAsciiName(Rows[i].Name, name)) return &Rows[i];
  return nullptr;
}

const MemberRow* MemberTable::FindId(int32_t id) const noexcept {
  for (size_t i = 0; i < Count; ++i)
    if (Rows[i].DispId == id) return &Rows[i];
  return nullptr;
}

Variant InvokeRow(const MemberRow& row, Object& self, CallKind kind, std::vector<Variant>& args) try {
  const auto has = [&](uint8_t k) { return (row.Kinds & k) != 0; };
  // CallKind values equal the kMethod/kGet/kLet/kSet bits, so the cast tests the matching bit of
  // Kinds.
  if (!has(static_cast<uint8_t>(kind))) {
    // Reading a value reaches a method and a property get alike, as script clients expect.
    if (kind == CallKind::Method && has(kGet)) {
      kind = CallKind::Get;
    } else if (kind == CallKind::Get && has(kMethod)) {
      kind = CallKind::Method;
    } else {
      RaiseNoSuchMember(row.Name);
    }
  }
  // Let and Set carry the new value last, so it is left out of the count; a Let with two arguments
  // on an indexed property counts 1.
  size_t n = args.size();
  if (kind == CallKind::Let || kind == CallKind::Set) {
    if (n == 0) Raise(ErrorNumber::WrongArgumentCount);
    --n;
  }
  if (n < row.MinArgs || n > row.MaxArgs) Raise(ErrorNumber::WrongArgumentCount);
  return row.Invoke(self, kind, args);
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

void Object::Destroy() noexcept { delete this; }

int32_t Object::GetIDOfName(std::u16string_view name) const try {
  const MemberTable* table = Members();
  const MemberRow* row = table ? table->FindName(name) : nullptr;
  // A class with no table has no members, so every name gives -1.
  return row ? row->DispId : -1;
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

Variant Object::Invoke(int32_t id, CallKind kind, std::vector<Variant>& args) try {
  const MemberTable* table = Members();
  const MemberRow* row = table ? table->FindId(id) : nullptr;
  if (!row) RaiseNoSuchMember(u"member identifier " + IdText(id));
  return InvokeRow(*row, *this, kind, args);
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

Variant CallByName(const Ref<Object>& obj, std::u16string_view name, CallKind kind, std::vector<Variant>& args) try {
  // A null reference raises 91 before any lookup is tried.
  if (!obj) Raise(ErrorNumber::ObjectNotSet);
  const int32_t id = obj->GetIDOfName(name);
  if (id == -1) RaiseNoSuchMember(name);
  return obj->Invoke(id, kind, args);
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

Variant CallByName(const Ref<Object>& obj, std::u16string_view name, CallKind kind, std::vector<Variant>&& args) try {
  // The temporary vector binds as an lvalue here; any arguments the member writes back are lost
  // with it.
  return CallByName(obj, name, kind, args);
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

}  // namespace brindle
