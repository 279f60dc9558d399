#pragma once
// Finding what an end tag closes: the '>' that ends it (outside quotes) and the open node whose name it holds
// once decoded. Both searches read ahead of the scan, so hostile pages could make them rescan the same stretch
// for every '</' in it; each has a budget of work, past which it answers from a table computed once.

#include <brindle/parser/ScanNames.h>

#include <cstdint>
#include <string>
#include <vector>

namespace brindle {

class EntityTable;

class EndTagMatcher {
 public:
  EndTagMatcher(const char16_t* text, int32_t length, ScanNames& names, const EntityTable& entities) noexcept
      : u_(text), n_(length), names_(names), entities_(entities) {}

  /// The position of the '>' outside quotes that ends an end tag whose name starts at `from`; -1 when none.
  int32_t FindClose(int32_t from);
  /// The name among `names` that the units [from, to) hold once decoded, when a node of that name is open; null
  /// otherwise. Names longer than `longestOpen` units are never open, so decoding stops past that length.
  const NameEntry* Match(int32_t from, int32_t to, int32_t longestOpen);

  /// Work the '>' search may do, in units looked at, before it answers from its table.
  static int64_t CloseSearchBudget(int32_t textLength) noexcept { return 4 * int64_t{textLength} + 65536; }
  /// Work the name decoding may do, in units decoded, before names are compared by hash.
  static int64_t DecodingBudget(int32_t textLength) noexcept { return 4 * int64_t{textLength} + 4096; }

 private:
  const NameEntry* MatchByHash(int32_t from, int32_t to, int32_t limit);

  const char16_t* u_;
  int32_t n_;
  ScanNames& names_;
  const EntityTable& entities_;
  std::u16string scratch_;

  // The '>' search: the answer for every start position, computed in one backward pass once the budget is spent.
  int64_t closeSearchWork_ = 0;
  std::vector<int32_t> closeTable_;

  // Name decoding: while it costs little the names are decoded one by one. Many '</' before one '>' under a long
  // open name would decode the same stretch again and again; past the budget, the length and hash of the decoded
  // name from every start up to each '>' are computed once, from the back, and compared.
  struct DecodedSuffixes {
    int32_t End;                   // the '>' they run up to
    std::vector<uint32_t> Length;  // index k: the name decoded from End - 1 - k
    std::vector<uint64_t> Poly;
  };
  int64_t decodingWork_ = 0;
  bool byHash_ = false;
  std::vector<DecodedSuffixes> suffixes_;
};

}  // namespace brindle
