#pragma once
// The named character entities a parser decodes and the markup writer chooses, loaded from Entities.dat.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace brindle {

/// One entity: its name and the one 16-bit unit it stands for.
struct EntityEntry {
  std::u16string Name;
  char16_t Code = 0;
};

/// The entity table of a parser. Built once and never changed afterwards.
class EntityTable {
 public:
  EntityTable() = default;
  EntityTable(EntityTable&&) = default;
  EntityTable& operator=(EntityTable&&) = default;
  EntityTable(const EntityTable&) = delete;
  EntityTable& operator=(const EntityTable&) = delete;

  /// The entries in file order.
  const std::vector<EntityEntry>& EntityEntries() const noexcept { return entries_; }
  /// The entry number for a character code, or -1 when no entry has that code (the latest entry in the file wins).
  int32_t EntityIndex(char16_t code) const noexcept {
    const int32_t i = static_cast<int32_t>(code) - low_;
    return i >= 0 && i < static_cast<int32_t>(index_.size()) ? index_[static_cast<size_t>(i)] : -1;
  }
  /// The lowest and highest code of any entry (EntityIndex covers this range).
  int32_t LowestCode() const noexcept { return low_; }
  int32_t HighestCode() const noexcept { return low_ + static_cast<int32_t>(index_.size()) - 1; }
  /// The unit a name stands for (the first entry of that exact name in file order); -1 when none.
  int32_t Lookup(std::u16string_view name) const noexcept {
    auto it = byName_.find(name);
    return it == byName_.end() ? -1 : entries_[static_cast<size_t>(it->second)].Code;
  }

  /// Reads the table from the file at `path`: lines separated by CR LF, each entry line "name;code" with a
  /// non-empty name and a code from -32768 to 32767 (a negative code stands for the unit code + 65536); lines
  /// without ';' are skipped. Raises error 53 for a missing file, 75 for one that cannot be read, 5 for a file
  /// without entries or with an empty name, 13 for a code that is not a number and 6 for one out of range.
  static EntityTable LoadEntities(const std::string& path);
  /// Builds the table from the file's text (already turned into 16-bit units); the errors are those of
  /// LoadEntities.
  static EntityTable FromText(std::u16string_view text);

 private:
  std::vector<EntityEntry> entries_;
  std::vector<int32_t> index_;
  int32_t low_ = 0;
  std::unordered_map<std::u16string_view, int32_t> byName_;  // views into entries_, which never change
};

/// `path` with the platform's folder separator appended unless it already ends with a separator (`/` or `\`).
std::string AddBackslash(std::string path);

}  // namespace brindle
