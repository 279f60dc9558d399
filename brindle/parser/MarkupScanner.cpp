#include <brindle/parser/MarkupScanner.h>

#include <brindle/parser/EntityTable.h>
#include <brindle/parser/MarkupText.h>
#include <brindle/table/NodeType.h>
#include <brindle/table/TreeWalk.h>
#include <brindle/text/CharClass.h>
#include <brindle/text/Lanes.h>

#include <algorithm>
#include <cstring>

namespace brindle {

namespace {

using chars::IsQuote;
using chars::IsTagStop;
using markup::FindAny;
using markup::FindLess;

// The first position in [i, end) holding white space, a quote, '>' or '='; end when there is none. Most stretches
// of a tag (names, attribute names, short values) end within eight units, which are looked at one by one; past
// them eight units are looked at together, and the few candidates that are no stop (units below the space that
// are no white space) are passed over one by one.
int32_t FindTagStop(const char16_t* u, int32_t i, int32_t end) noexcept {
  for (const int32_t quick = std::min(end, i + 8); i < quick; ++i)
    if (IsTagStop(u[i])) return i;
  for (; i + lanes::kWidth <= end; i += lanes::kWidth) {
    for (uint32_t hit = lanes::Bits(chars::TagStopCandidates(lanes::Load(u + i))); hit;) {
      const int k = lanes::FirstLane(hit);
      if (IsTagStop(u[i + k])) return i + k;
      hit = lanes::WithoutLane(hit, k);
    }
  }
  while (i < end && !IsTagStop(u[i])) ++i;
  return i;
}

// True when the seven units at `i` are the keyword DOCTYPE, in any letter case.
bool IsDoctypeKeyword(const char16_t* u, int32_t i, int32_t n) noexcept {
  constexpr char16_t kWord[] = u"DOCTYPE";
  if (i < 0 || n - i < 7) return false;
  for (int k = 0; k < 7; ++k) {
    const char16_t c = u[i + k];
    if ((c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c) != kWord[k]) return false;
  }
  return true;
}

}  // namespace

// ---- the scan ----

MarkupScanner::MarkupScanner(ScanHost& host, NodeTable& nodes, const EntityTable& entities, std::u16string_view text)
    : host_(host),
      nodes_(nodes),
      entities_(entities),
      u_(text.data()),
      n_(static_cast<int32_t>(text.size())),
      names_(nodes.Arena()),
      endTags_(text.data(), static_cast<int32_t>(text.size()), names_, entities),
      textName_(NodeTable::StaticText(u"#text")),
      commentName_(NodeTable::StaticText(u"#comment")),
      cdataName_(NodeTable::StaticText(u"#cdata-section")) {}

NameEntry& MarkupScanner::DecodeName(int32_t from, int32_t to) {
  if (to <= from) return names_.Intern({});
  const auto length = static_cast<size_t>(to - from);
  const auto readable = static_cast<size_t>(n_ - from);
  const std::u16string_view name(u_ + from, length);
  // Most names are four units or less, with no reference and no carriage return: one word read as it stands.
  const uint64_t first = names::UnitWord(name.data(), std::min<size_t>(length, 4), readable >= 4);
  const bool plain = length <= 4 ? !names::HasUnit(first, u'&') && !names::HasUnit(first, u'\r')
                                 : !markup::NeedsDecodingIn(u_, from, to, n_);
  if (plain) return names_.Intern(name, NameKey{first, names::HashUnits(name.data(), length, first, readable)});
  scratch_.resize(length);
  const int32_t len = markup::DecodeText({u_, static_cast<size_t>(n_)}, from, to, true, &entities_, scratch_.data());
  return names_.Intern(std::u16string_view(scratch_.data(), static_cast<size_t>(len)));
}

RecordText MarkupScanner::DecodeToArena(int32_t from, int32_t to, bool dropLineBreaks) {
  if (to - from < 1) return RecordText();
  TextArena& arena = nodes_.Arena();
  // Room for eight units more than the text: it is copied in whole groups of eight, the last of which may run
  // past its end (over units of the text buffer, into room that the next block then takes).
  char16_t* out = arena.Reserve(static_cast<size_t>(to - from) + 8);
  // Copied as it stands up to the first unit that decoding may change; decoded from there on (decoding never
  // looks back, so the two parts join).
  const char16_t second = dropLineBreaks ? u'\r' : u'&';
  int32_t i = from;
  for (; i < to && i + lanes::kWidth <= n_; i += lanes::kWidth) {
    const lanes::Units v = lanes::Load(u_ + i);
    lanes::Store(out + (i - from), v);
    uint32_t hit = lanes::Bits(chars::DecodedLanes(v, dropLineBreaks));
    if (to - i < lanes::kWidth) hit &= lanes::FirstLanes(to - i);  // only the units of the text
    if (hit) {
      i += lanes::FirstLane(hit);
      break;
    }
  }
  if (i > to) i = to;
  for (; i < to && u_[i] != u'&' && u_[i] != second; ++i) out[i - from] = u_[i];
  int32_t len = to - from;
  if (i < to) {
    len = i - from +
          markup::DecodeText({u_, static_cast<size_t>(n_)}, i, to, dropLineBreaks, &entities_, out + (i - from));
  }
  return arena.Commit(static_cast<size_t>(len));
}

void MarkupScanner::StoreText(int32_t from, int32_t to, int32_t parent) {
  if (to - from < 1) return;
  RecordText value;
  if (copied_.From == from && copied_.To == to) {
    // Copied already, when the block lands where the copy is (nothing went into the arena since).
    TextArena& arena = nodes_.Arena();
    if (arena.Reserve(static_cast<size_t>(to - from) + 8) == copied_.Units)
      value = arena.Commit(static_cast<size_t>(to - from));
    copied_.From = -1;
  }
  if (value.Empty()) value = DecodeToArena(from, to, false);
  const int32_t x = nodes_.AddParsedNode(textName_, from + 1, parent, DOMText, true, value);
  AskFilter(x, true);
}

int32_t MarkupScanner::FindLessCopying(int32_t from) {
  // The search for the '<' that ends a text run copies the run into the arena's spare room as it goes, eight
  // units at a time, while it holds no reference: then storing the run costs no second pass over it.
  int32_t i = from;
  size_t room = 0;
  if (char16_t* out = nodes_.Arena().Spare(room)) {
    for (; i + lanes::kWidth <= n_ && static_cast<size_t>(i - from) + lanes::kWidth <= room; i += lanes::kWidth) {
      const lanes::Units v = lanes::Load(u_ + i);
      lanes::Store(out + (i - from), v);
      const uint32_t less = lanes::Bits(lanes::Equal(v, u'<'));
      const uint32_t reference = lanes::Bits(lanes::Equal(v, u'&'));
      if (less && (!reference || __builtin_ctz(less) < __builtin_ctz(reference))) {
        const int32_t at = i + lanes::FirstLane(less);
        copied_ = CopiedText{from, at, out};
        return at;
      }
      if (reference) break;
    }
  }
  return FindLess(u_, i, n_);
}

void MarkupScanner::ReadAttributes(int32_t node, size_t first) {
  // Written straight into the node's list, with room for every token left.
  AttributeRecord* out = nodes_.AttributeRoom(node, static_cast<int32_t>(tokens_.size() - first));
  if (!out) return;
  int32_t made = 0;
  for (size_t k = first; k < tokens_.size(); ++k) {
    const TagToken& t = tokens_[k];
    if (t.End <= t.Start) continue;  // a completing '/' or '?' that stood alone
    const int32_t a = t.Start;
    if (u_[a] == u'?' || u_[a] == u'/') break;
    const int32_t q = t.Equals;
    NameEntry* name;
    RecordText value;
    if (q >= 0) {
      name = IsQuote(u_[a]) ? &DecodeName(a + 1, q - 1) : &DecodeName(a, q);
      value = IsQuote(At(q + 1)) ? DecodeToArena(q + 2, t.End - 1, true) : DecodeToArena(q + 1, t.End, true);
    } else {
      name = IsQuote(u_[a]) ? &DecodeName(a + 1, t.End - 1) : &DecodeName(a, t.End);
    }
    AttributeRecord& r = out[made++];
    r.Name = name->Text;
    r.Value = value;
    r.IsID = name->IsId ? -1 : 0;
    r.Namespace = 0;  // the room may hold an attribute of a record freed before
  }
  nodes_.CommitAttributes(node, made);
}

int32_t MarkupScanner::MatchEndTag(int32_t from, int32_t to) {
  if (to - from < 1) {
    const NameEntry* e = names_.Find({}, NameKey::Of({}));
    return e ? e->LastOpen : -1;
  }
  // Most end tags close the innermost open element: a name that stands as it is stored, with nothing to decode.
  const RecordText innermost = names_.At(chain_.back().Name).Text;
  if (to - from == innermost.Length()) {
    const char16_t* stored = innermost.View().data();
    int32_t k = 0;
    while (k < to - from && u_[from + k] == stored[k] && !chars::IsDecoded(stored[k], true)) ++k;
    if (k == to - from) return static_cast<int32_t>(chain_.size()) - 1;
  }
  const NameEntry* e = endTags_.Match(from, to, longestOpenName_);
  return e ? e->LastOpen : -1;
}

inline void MarkupScanner::PushChain(int32_t node, NameEntry& entry) {
  longestOpenName_ = std::max(longestOpenName_, entry.Text.Length());
  chain_.push_back(OpenNode{node, entry.Index, entry.LastOpen});
  entry.LastOpen = static_cast<int32_t>(chain_.size()) - 1;
}

inline MarkupScanner::OpenNode MarkupScanner::PopLevel() {
  const OpenNode closed = chain_.back();
  chain_.pop_back();
  names_.At(closed.Name).LastOpen = closed.Prev;
  return closed;
}

void MarkupScanner::CloseLevels(size_t count) {
  // Each closed level hands its element to the filter as complete, innermost first.
  for (size_t i = 0; i < count && LevelCount() > 1; ++i) {
    const OpenNode closed = PopLevel();
    if (const NodeRecord* r = nodes_.Find(closed.Node); keepOpen_ && r && r->EndTag == 0 && r->ChildCount() > 0) {
      if (openWithContent_.size() < static_cast<size_t>(std::max(n_ / 512, 16384))) {
        openWithContent_.push_back(closed.Node);
      } else {
        keepOpen_ = false;
        std::vector<int32_t>().swap(openWithContent_);
      }
    }
    AskFilter(closed.Node, true);
  }
}

void MarkupScanner::Finish() { CloseLevels(LevelCount()); }

void MarkupScanner::OpenChain(int32_t parent) {
  // The chain of open nodes starts with the parent and its ancestors, topmost first: an end tag may close any.
  std::vector<int32_t> up;
  AncestorWalk ancestors(nodes_, parent);
  for (int32_t a = ancestors.Next(); a >= 0; a = ancestors.Next()) up.push_back(a);
  for (auto it = up.rbegin(); it != up.rend(); ++it) PushChain(*it, names_.InternStored(nodes_[*it].Name));
  // A parent that is no record is a level of its own that no end tag closes.
  if (chain_.empty()) chain_.push_back(OpenNode{parent, names_.Intern({}).Index, -1});
  chain_.back().Node = parent;
  firstLevel_ = chain_.size() - 1;
}

void MarkupScanner::Scan(int32_t start, int32_t parent) {
  if (start < 0) start = 0;
  OpenChain(parent);
  textStart_ = start;
  // Each step returns where the scan goes on; a step that ends the scan returns the text end, having set the
  // innermost level's TextStart to where the pending text run ends (the text end when nothing is pending).
  int32_t p = start;
  for (;;) {
    p = p == textStart_ ? FindLessCopying(p) : FindLess(u_, p, n_);
    if (p >= n_) break;
    if (host_.AbortRequested()) {  // the pending text run is not stored
      textStart_ = n_;
      break;
    }
    const char16_t next = At(p + 1);
    if (next == u'/') {
      p = EndTag(p);
    } else if (next == u'!' && ((At(p + 2) == u'-' && At(p + 3) == u'-') || At(p + 2) == u'[')) {
      p = CommentOrCData(p);
    } else {
      p = StartTag(p);
    }
  }
  StoreText(textStart_, n_, Level().Node);
  Finish();
}

int32_t MarkupScanner::EndTag(int32_t p) {
  int32_t gt = -1;
  int32_t matched = -1;
  // Most end tags close the innermost open element and stand exactly as its name was stored, with the '>' right
  // after: nothing before that '>' can end a name, open a quote or need decoding.
  const NameEntry& inner = names_.At(Level().Name);
  const int32_t length = inner.Text.Length();
  if (inner.Plain && n_ - (p + 2) > length && u_[p + 2 + length] == u'>' &&
      names::SameUnits(u_ + p + 2, inner.Text.View().data(), static_cast<size_t>(length))) {
    gt = p + 2 + length;
    matched = static_cast<int32_t>(chain_.size()) - 1;
  } else {
    gt = endTags_.FindClose(p + 1);
    // Without a '>' or without an open element of its name, the end tag stays in the text.
    if (gt < 0 || (matched = MatchEndTag(p + 2, gt)) < 0) return p + 1;
  }
  StoreText(textStart_, p, Level().Node);
  const int32_t node = chain_[static_cast<size_t>(matched)].Node;
  if (NodeRecord* r = nodes_.Find(node)) r->EndTag = -1;
  // The matched node closes its own level and every level opened inside it.
  const size_t closes = chain_.size() - static_cast<size_t>(matched);
  if (closes >= LevelCount()) {  // the start parent or one of its ancestors: the scan ends
    textStart_ = n_;
    return n_;
  }
  // The levels opened inside the matched node close without an end tag; the matched node's own level has one,
  // so it is no element left open.
  if (closes > 1) CloseLevels(closes - 1);
  AskFilter(PopLevel().Node, true);
  textStart_ = gt + 1;
  return gt + 1;
}

int32_t MarkupScanner::CommentOrCData(int32_t p) {
  const bool cdata = At(p + 2) == u'[';
  OpenNode& level = Level();
  const int32_t sourcePosition = textStart_ + 1;
  StoreText(textStart_, p, level.Node);
  // Only the third unit tells a CDATA section, whose content starts nine units after the '<' whatever they are.
  const int32_t content = cdata ? p + 9 : p + 4;
  const std::u16string_view text(u_, static_cast<size_t>(n_));
  const int32_t end = markup::FindText(text, cdata ? u"]]>" : u"-->", content, n_ - 1);
  const int32_t stop = end < 0 ? n_ : end;
  const RecordText value = content < stop ? nodes_.Arena().Copy(text.substr(content, stop - content)) : RecordText();
  const int32_t x = nodes_.AddParsedNode(cdata ? cdataName_ : commentName_, sourcePosition, Level().Node,
                                         cdata ? DOMCDataSection : DOMComment, true, value);
  AskFilter(x, true);
  // Without a terminator the rest of the text was the content.
  textStart_ = end < 0 ? n_ : end + 3;
  return textStart_;
}

int32_t MarkupScanner::ReadTag(int32_t from) {
  // One pass from `from` to the '>' outside quotes: the runs between white space outside quotes are the tag's
  // tokens, each with the first '=' outside quotes in it. A quote that never closes means no '>' follows.
  tokens_.clear();
  bool inToken = false;
  int32_t i = from;
  for (;;) {
    const int32_t j = FindTagStop(u_, i, n_);
    if (j > i && !inToken) {
      tokens_.push_back(TagToken{i, -1, -1});
      inToken = true;
    }
    if (j >= n_) return -1;
    const char16_t c = u_[j];
    if (c == u'>') {
      if (inToken) tokens_.back().End = j;
      return j;
    }
    if (chars::IsTagSpace(c)) {
      if (inToken) tokens_.back().End = j;
      inToken = false;
      i = j + 1;
      continue;
    }
    if (!inToken) {
      tokens_.push_back(TagToken{j, -1, -1});
      inToken = true;
    }
    if (c == u'=') {
      if (tokens_.back().Equals < 0) tokens_.back().Equals = j;
      i = j + 1;
      continue;
    }
    const int32_t close = FindAny(u_, j + 1, n_, c, c, c);  // the closing quote
    if (close >= n_) return -1;
    i = close + 1;
  }
}

int32_t MarkupScanner::StartTag(int32_t p) {
  const int32_t gt = ReadTag(p + 1);
  if (gt < 0) return n_;  // no '>' follows: the rest is text
  const char16_t next = u_[p + 1];
  int32_t kind = DOMElement;
  int32_t before = p;  // the name starts after it
  char16_t closer = u'/';
  if (next == u'!') {
    kind = IsDoctypeKeyword(u_, p + 2, n_) ? DOMDocumentType : DOMEntity;
    closer = u'\0';
    // The name follows the first white space after "<!"; without any before the '>', it is all that stands
    // between "<!" and '>'.
    before = tokens_[0].End < gt ? tokens_[0].End : p + 1;  // the first token starts with the '!
  } else if (next == u'?') {
    kind = DOMProcessingInstruction;
    before = p + 1;
    closer = u'?';
  }
  StoreText(textStart_, p, Level().Node);

  // The name runs from after `before` to the next white space; the tokens after it are the attributes.
  const int32_t nameStart = before + 1;
  int32_t nameEnd = nameStart;
  size_t firstAttribute = 0;
  while (firstAttribute < tokens_.size() && tokens_[firstAttribute].End <= nameStart) ++firstAttribute;
  if (firstAttribute < tokens_.size() && tokens_[firstAttribute].Start <= nameStart) {
    nameEnd = tokens_[firstAttribute].End;
    ++firstAttribute;
  }
  if (nameEnd > gt) nameEnd = gt;

  // A '/' (for an element) or '?' (for a processing instruction) right before the '>' completes the tag, unless
  // it is part of an unquoted value; it belongs to neither the name nor a value.
  bool complete = false;
  if (closer != u'\0' && gt - 1 > before && u_[gt - 1] == closer) {
    if (nameEnd == gt) {
      complete = true;  // right after the name
      nameEnd = gt - 1;
    } else if (firstAttribute < tokens_.size()) {
      TagToken& last = tokens_.back();
      complete = last.Start == gt - 1 || last.Equals < 0 || IsQuote(u_[last.Equals + 1]);
      if (complete) last.End = gt - 1;
    }
  }
  NameEntry& name = DecodeName(nameStart, nameEnd);
  const int32_t x = nodes_.AddParsedNode(name.Text, nameStart, Level().Node, kind, complete, RecordText());
  if (kind == DOMDocumentType && firstDocumentType_ < 0) firstDocumentType_ = x;
  if (firstAttribute < tokens_.size()) ReadAttributes(x, firstAttribute);
  // A node the filter rejects or skips is not descended into; neither is a complete one.
  if (AskFilter(x, false) || (complete && (AskFilter(x, true), true))) {
    textStart_ = gt + 1;
    return gt + 1;
  }
  PushChain(x, name);
  textStart_ = gt + 1;
  return gt + 1;
}

}  // namespace brindle
