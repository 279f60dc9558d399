#pragma once
// The markup scanner: one left-to-right walk over the text that adds a record for every text run, comment,
// CDATA section, declaration, processing instruction and element, and links it under the element open there.

#include <brindle/document/NodeTable.h>
#include <brindle/object/LibraryKey.h>
#include <brindle/parser/clsParser.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <deque>
#include <unordered_map>
#include <vector>

namespace brindle {

class clsDocument;
class clsParser;
class EntityTable;

/// Positions in this scanner are 0-based unit offsets into the text.
class MarkupScanner {
 public:
  MarkupScanner(clsParser& parser, clsDocument& document, NodeTable& nodes, const EntityTable& entities,
                std::u16string_view text);

  /// Scans the text from `start` with the new top-level nodes going under `parent`. Open elements are kept on an
  /// explicit stack, so nesting depth costs no call depth.
  void Scan(int32_t start, int32_t parent);

  /// The first position from `from` to `to` (inclusive, clipped to the text) outside quoted stretches whose unit
  /// is `ch`; -1 when there is none. A quotation mark or apostrophe opens a stretch that ends at the same quote;
  /// a stretch that does not end by `to` fails the search.
  static int32_t FindUnquoted(std::u16string_view text, int32_t from, int32_t to, char16_t ch) noexcept;
  /// The first position from `from` to `to` (inclusive, clipped to the text) outside quoted stretches whose unit
  /// is white space (space, tab, line feed, form feed, carriage return); -1 when there is none.
  static int32_t FindUnquotedSpace(std::u16string_view text, int32_t from, int32_t to) noexcept;
  /// The first position p, `from` <= p <= `to` - |pattern| + 1 (`to` clipped to the text), where `pattern`
  /// stands; -1 when none.
  static int32_t FindText(std::u16string_view text, std::u16string_view pattern, int32_t from, int32_t to) noexcept;
  /// Decodes the units [from, to) into `out` (room for to - from units): character references are replaced by
  /// their unit, and with `dropLineBreaks` every CR (with an LF right after it) is dropped. Returns the count
  /// written, or -1 as soon as it would exceed `limit`.
  static int32_t DecodeText(std::u16string_view text, int32_t from, int32_t to, bool dropLineBreaks,
                            const EntityTable* entities, char16_t* out, int32_t limit = INT32_MAX) noexcept;

 private:
  struct NameEntry {
    RecordText Text;            // the interned name, held by the table's arena
    uint32_t Hash = 0;
    uint64_t Poly = 0;          // its polynomial hash (see DecodedSuffixes)
    NameEntry* SamePoly = nullptr;  // the next name with the same polynomial hash
    std::vector<int32_t> Open;  // chain positions of the open elements of this name, innermost last
  };
  struct Level {
    int32_t Parent;     // node whose content this level scans
    int32_t TextStart;  // first position of the pending text run
  };
  struct ChainLink {
    NameEntry* Entry;  // name of the node at this chain position
    int32_t Node;
    int32_t MaxNameLength;  // longest name from the top of the chain down to here
  };

  char16_t At(int32_t i) const noexcept { return i >= 0 && i < n_ ? u_[i] : char16_t{0}; }
  NameEntry& Intern(std::u16string_view name);
  NameEntry* FindName(std::u16string_view name) noexcept;
  OwnedText DecodeToArena(int32_t from, int32_t to, bool dropLineBreaks);
  NameEntry& DecodeName(int32_t from, int32_t to);
  void StoreText(int32_t from, int32_t to, int32_t parent);
  void ReadAttributes(int32_t node, int32_t from, int32_t end);
  // The steps of the scan, each given the position of a '<'; each returns where the scan goes on.
  void OpenChain(int32_t parent);
  int32_t EndTag(int32_t p);
  int32_t CommentOrCData(int32_t p);
  int32_t Declaration(int32_t p);
  int32_t StartTag(int32_t p);
  int32_t Tag(int32_t p, int32_t gt, int32_t kind, int32_t before);
  bool EndsComplete(int32_t nameEnd, int32_t gt, char16_t closer) const noexcept;
  int32_t FindEndTagClose(int32_t from);
  bool MatchEndTag(int32_t from, int32_t to, int32_t& chainPos);
  bool MatchEndTagByHash(int32_t from, int32_t to, int32_t limit, int32_t& chainPos);
  void IndexByPoly(NameEntry& entry);
  void PushChain(int32_t node, NameEntry& entry);
  void OpenLevel(int32_t node, NameEntry& entry, int32_t textStart);
  void CloseLevels(size_t count);
  void Finish();
  bool AskFilter(int32_t index, bool atEnd) { return parser_.HasFilter() && AskFilterNow(index, atEnd); }
  bool AskFilterNow(int32_t index, bool atEnd);

  clsParser& parser_;
  clsDocument& document_;
  NodeTable& nodes_;
  const EntityTable& entities_;
  const char16_t* u_;
  int32_t n_;
  // Every name met, interned once (a deque keeps entries in place), found by open addressing.
  std::deque<NameEntry> names_;
  std::vector<NameEntry*> nameSlots_;
  std::vector<Level> levels_;
  std::vector<ChainLink> chain_;
  std::vector<AttributeRecord> attributes_;
  std::u16string scratch_;
  // End-tag '>' searches from positions inside an earlier unmatched end tag can rescan the same stretch; past a
  // budget of work the answers for every position are computed once, in one backward pass.
  std::vector<int32_t> closeTable_;
  const RecordText textName_, commentName_, cdataName_;
  int64_t closeSearchWork_ = 0;
  // End-tag names: while their decoding costs little they are decoded one by one. Many '</' before one '>'
  // under a long open name would decode the same stretch again and again; past a budget of work, the length and
  // hash of the decoded name from every start up to each '>' are computed once, from the back, and compared.
  struct DecodedSuffixes {
    int32_t End;                  // the '>' they run up to
    std::vector<uint32_t> Length;  // index k: the name decoded from End - 1 - k
    std::vector<uint64_t> Poly;
  };
  int64_t matchWork_ = 0;
  bool matchByHash_ = false;
  std::vector<DecodedSuffixes> suffixes_;
  std::unordered_map<uint64_t, NameEntry*> namesByPoly_;
};

}  // namespace brindle
