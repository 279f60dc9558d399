#pragma once
// The markup scanner: one left-to-right walk over the text that adds a record for every text run, comment,
// CDATA section, declaration, processing instruction and element, and links it under the element open there.

#include <brindle/parser/EndTagMatcher.h>
#include <brindle/parser/ScanHost.h>
#include <brindle/parser/ScanNames.h>
#include <brindle/table/NodeTable.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace brindle {

class EntityTable;

/// A stack kept in fixed chunks: it grows without moving what it holds, so a deep one never has two copies of
/// itself alive and leaves no outgrown blocks behind.
template <class T>
class ChunkedStack {
 public:
  size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  T& operator[](size_t i) noexcept { return chunks_[i >> kShift][i & kMask]; }
  T& back() noexcept { return *top_; }
  void push_back(const T& value) {
    if ((size_ >> kShift) == chunks_.size())
      chunks_.push_back(std::make_unique_for_overwrite<T[]>(size_t{1} << kShift));
    top_ = (size_ & kMask) == 0 ? &(*this)[size_] : top_ + 1;
    *top_ = value;
    ++size_;
  }
  void pop_back() noexcept {
    --size_;
    top_ = size_ == 0 ? nullptr : (size_ & kMask) == 0 ? &(*this)[size_ - 1] : top_ - 1;
  }

 private:
  static constexpr size_t kShift = 12;  // 4096 entries a chunk
  static constexpr size_t kMask = (size_t{1} << kShift) - 1;
  std::vector<std::unique_ptr<T[]>> chunks_;
  size_t size_ = 0;
  T* top_ = nullptr;  // the last item, kept so the innermost level is one load away
};

/// Positions in this scanner are 0-based unit offsets into the text.
class MarkupScanner {
 public:
  MarkupScanner(ScanHost& host, NodeTable& nodes, const EntityTable& entities, std::u16string_view text);

  /// Scans the text from `start` with the new top-level nodes going under `parent`. Open elements are kept on an
  /// explicit stack, so nesting depth costs no call depth.
  void Scan(int32_t start, int32_t parent);
  /// The elements (and other nodes) of this scan that were closed by something other than their own end tag
  /// and hold children, in the order they were closed; null when there were too many to keep (more than 16,384
  /// and more than one per 512 units of text; the pages of the corpus hold one per 790 units at most), so that a
  /// page of nothing but unclosed elements costs no memory for them.
  std::vector<int32_t>* OpenWithContent() noexcept { return keepOpen_ ? &openWithContent_ : nullptr; }
  /// The first document type node this scan added; -1 when none.
  int32_t FirstDocumentType() const noexcept { return firstDocumentType_; }

 private:
  // One open node: the start parent's ancestors (which an end tag may close), the start parent, and each
  // element whose content is being scanned. 12 bytes, since a document may nest millions of them.
  struct OpenNode {
    int32_t Node;  // the node (the start parent as given, even when it denotes no record)
    int32_t Name;  // index of its name among the names
    int32_t Prev;  // chain position of the next open node out with the same name; -1 when none
  };

  char16_t At(int32_t i) const noexcept { return i >= 0 && i < n_ ? u_[i] : char16_t{0}; }
  RecordText DecodeToArena(int32_t from, int32_t to, bool dropLineBreaks);
  NameEntry& DecodeName(int32_t from, int32_t to);
  void StoreText(int32_t from, int32_t to, int32_t parent);
  int32_t FindLessCopying(int32_t from);
  // A run of a tag between white space outside quotes, with its first '=' outside quotes (-1 when none).
  struct TagToken {
    int32_t Start;
    int32_t Equals;
    int32_t End;
  };
  int32_t ReadTag(int32_t from);
  void ReadAttributes(int32_t node, size_t first);
  // The steps of the scan, each given the position of a '<'; each returns where the scan goes on.
  void OpenChain(int32_t parent);
  int32_t EndTag(int32_t p);
  int32_t CommentOrCData(int32_t p);
  int32_t StartTag(int32_t p);
  // The chain position of the open node that an end tag with the name [from, to) closes; -1 when none.
  int32_t MatchEndTag(int32_t from, int32_t to);
  void PushChain(int32_t node, NameEntry& entry);
  // Takes the innermost level off the chain, its name's innermost open node going back to the one before.
  OpenNode PopLevel();
  void CloseLevels(size_t count);
  // The innermost open node, whose content the scan is in.
  OpenNode& Level() noexcept { return chain_.back(); }
  size_t LevelCount() const noexcept { return chain_.size() - firstLevel_; }
  void Finish();
  bool AskFilter(int32_t index, bool atEnd) { return host_.HasFilter() && host_.AskFilter(index, atEnd); }

  ScanHost& host_;
  NodeTable& nodes_;
  const EntityTable& entities_;
  const char16_t* u_;
  int32_t n_;
  ScanNames names_;
  EndTagMatcher endTags_;
  ChunkedStack<OpenNode> chain_;
  size_t firstLevel_ = 0;        // chain position of the start parent: the levels the scan may close
  int32_t longestOpenName_ = 0;  // the longest name ever opened: no longer end tag can match
  // First position of the pending text run. Only the innermost level has one: an element's level is opened
  // after the text before it is stored, and the text after it starts where its end tag ends.
  int32_t textStart_ = 0;
  // A text run copied into the arena's spare room by the search for the '<' that ends it, with no reference in
  // it: StoreText keeps the copy when nothing went into the arena since. From is -1 when there is none.
  struct CopiedText {
    int32_t From = -1;
    int32_t To = -1;
    const char16_t* Units = nullptr;
  };
  CopiedText copied_;
  std::vector<int32_t> openWithContent_;
  bool keepOpen_ = true;
  int32_t firstDocumentType_ = -1;
  std::vector<TagToken> tokens_;
  std::u16string scratch_;
  const RecordText textName_, commentName_, cdataName_;
};

}  // namespace brindle
