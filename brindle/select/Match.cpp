// Matching compiled selectors. The matcher goes down the tree one parent at a time: on reaching a parent it
// works out the states (Program.h) of all its element children in one pass per complex selector, from the
// parent's state, the union of the states above it and the siblings before each child. Each element is so
// looked at once per compound, whatever the depth and combinators, and the walk keeps its levels in arrays
// rather than on the call stack. :has() alone looks further: below or after the element it is asked about.

#include <brindle/select/Match.h>
#include <brindle/select/Program.h>
#include <brindle/table/NodeType.h>
#include <brindle/table/TreeWalk.h>
#include <brindle/text/TextCompare.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_map>

namespace brindle::select {

namespace {

using namespace internal;

bool SameAscii(std::u16string_view a, std::u16string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i] && AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}
bool StartsWithAscii(std::u16string_view text, std::u16string_view start) noexcept {
  return text.size() >= start.size() && SameAscii(text.substr(0, start.size()), start);
}
bool IsSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f'; }

// Attributes whose values an HTML element compares without regard to ASCII case (the HTML standard's list for
// selectors).
bool ValueIgnoresCase(std::u16string_view name) {
  static constexpr std::u16string_view kNames[] = {
      u"accept",     u"accept-charset", u"align",     u"alink",    u"axis",     u"bgcolor", u"charset",
      u"checked",    u"clear",          u"codetype",  u"color",    u"compact",  u"declare", u"defer",
      u"dir",        u"direction",      u"disabled",  u"enctype",  u"face",     u"frame",   u"hreflang",
      u"http-equiv", u"lang",           u"language",  u"link",     u"media",    u"method",  u"multiple",
      u"nohref",     u"noresize",       u"noshade",   u"nowrap",   u"readonly", u"rel",     u"rev",
      u"rules",      u"scope",          u"scrolling", u"selected", u"shape",    u"target",  u"text",
      u"type",       u"valign",         u"valuetype", u"vlink"};
  for (std::u16string_view n : kNames)
    if (SameAscii(name, n)) return true;
  return false;
}

bool TokenListContains(std::u16string_view list, std::u16string_view token, bool ignoreCase) {
  if (token.empty()) return false;
  for (size_t i = 0; i < list.size();) {
    while (i < list.size() && IsSpace(list[i])) ++i;
    const size_t start = i;
    while (i < list.size() && !IsSpace(list[i])) ++i;
    const std::u16string_view t = list.substr(start, i - start);
    if (!t.empty() && (ignoreCase ? SameAscii(t, token) : t == token)) return true;
  }
  return false;
}

bool NthMatches(int32_t a, int32_t b, int64_t position) {
  // position = a n + b for some n >= 0
  if (a == 0) return position == b;
  const int64_t d = position - b;
  return d % a == 0 && d / a >= 0;
}

// What an element hands down to its children and descendants.
struct Context {
  std::u16string_view Lang;  // the nearest lang attribute's value at or above
  bool HasLang = false;
  bool InDisabledFieldset = false;  // below a disabled fieldset, outside its first legend
  bool Editable = false;            // an editing host (contenteditable) or inside one
};

// One parent whose element children have their states worked out.
struct Level {
  int32_t Parent = -1;
  size_t Kids = 0;    // offset in kids_: the element children
  int32_t Count = 0;  // how many
  size_t Words = 0;   // offset in words_: the parent's state, the union above the children, then a state a child
  size_t Ints = 0;    // offset in ints_: positions among the children (of type; among the matches of a list)
  Context Self;       // the parent's own context
  bool DisablesChildren = false;  // the parent is a disabled fieldset
  int32_t FirstLegend = -1;       // the parent's first legend child (an ordinal among the element children)
  // The walk: the next child position among all the parent's children, and the element ordinal it has.
  int32_t Next = 0;
  int32_t NextElement = 0;
};

class Engine {
 public:
  Engine(const SelectorProgram& program, const NodeTable& nodes, int32_t scope, HasWay way = HasWay::Chosen)
      : p_(program),
        nodes_(nodes),
        memos_(static_cast<size_t>(program.Simples)),
        scope_(scope),
        w_(static_cast<size_t>(program.Words)),
        searchOnly_(way == HasWay::Search) {
    for (size_t i = 0; i < p_.Lists.size(); ++i)
      if (p_.Lists[i].Counted || SiblingsOnly(p_.Lists[i]))
        countedSlot_.emplace(static_cast<int32_t>(i), countedSlot_.size());
    final_.assign(w_, 0);
    for (int32_t c : p_.Lists[static_cast<size_t>(p_.Top)].Complexes) SetBit(final_.data(), LastBit(c));
    runEnd_ = static_cast<int32_t>(p_.Complexes.size());
  }

  // The levels from the top of `node`'s tree down to `node`'s parent; the element `node` is then the child of
  // the last level at `ordinal` (-1 when it is no element). False when the ancestors' links are damaged.
  bool LevelsAbove(int32_t node, int32_t& ordinal) {
    std::vector<int32_t> chain;
    for (int32_t x = node; nodes_.IsValid(x); x = nodes_[x].ParentIndex) {
      if (chain.size() > static_cast<size_t>(nodes_.ElementCount()) + 1) return false;
      chain.push_back(x);
    }
    std::reverse(chain.begin(), chain.end());
    // The top: a level of its own holding it alone, so every node has a parent level.
    PushTop(chain[0]);
    ordinal = IsElement(chain[0]) ? 0 : -1;
    for (size_t i = 1; i < chain.size(); ++i) {
      PushChildLevel(ordinal, chain[i - 1]);
      ordinal = OrdinalOf(levels_.back(), chain[i]);
      if (ordinal == -2) return false;  // not among its parent's children
    }
    return true;
  }

  bool Matches(int32_t node) {
    int32_t ordinal = -1;
    if (!IsElement(node) || !LevelsAbove(node, ordinal) || ordinal < 0) return false;
    return Any(State(levels_.back(), ordinal), final_.data());
  }

  int32_t Closest(int32_t node) {
    int32_t ordinal = -1;
    if (!nodes_.IsValid(node) || !LevelsAbove(node, ordinal)) return -1;
    // The levels hold every ancestor's state: the nearest match is read off from the bottom.
    for (size_t i = levels_.size(); i-- > 0;) {
      const Level& l = levels_[i];
      const int32_t x = i + 1 == levels_.size() ? node : levels_[i + 1].Parent;
      const int32_t k = i + 1 == levels_.size() ? ordinal : OrdinalOf(l, x);
      if (k >= 0 && Any(State(l, k), final_.data())) return x;
    }
    return -1;
  }

  void SelectAll(std::vector<int32_t>& out, size_t limit) {
    if (PathsOnly()) return SelectAlongPaths(out, limit);
    int32_t ordinal = -1;
    if (limit == 0 || !nodes_.IsValid(scope_) || !LevelsAbove(scope_, ordinal)) return;
    PushChildLevel(ordinal, scope_);
    const uint32_t mark = nodes_.NewWalkMark();
    nodes_.MarkVisited(scope_, mark);
    WalkLevels(
        levels_.size() - 1, mark, [](const Level&, bool) { return false; },
        [&](const Level& l, int32_t child, int32_t k) {
          if (!Any(State(l, k), final_.data())) return false;
          out.push_back(child);
          return out.size() >= limit;
        },
        [&](int32_t child) { return WorthEntering(child); });
  }

 private:
  // ---- selectors that look only up the path ----
  // Most selectors people write have compounds that need nothing but the element, joined by descendant and child
  // combinators (`a[href]`, `div p`, `ul > li`). An element's state then follows from its parent's state and the
  // union above it, so one walk with a stack of the states along the path answers them, without the levels.
  bool PathsOnly() const {
    if (p_.Lists.size() != 1) return false;
    for (const ComplexSelector& c : p_.Complexes)
      for (const Compound& compound : c.Compounds) {
        if (compound.Before != Combinator::Descendant && compound.Before != Combinator::Child) return false;
        for (const SimpleSelector& simple : compound.Simples)
          if (!NeedsOnlyTheElement(simple.Kind)) return false;
      }
    return true;
  }

  // Pushes the state and the union above of `node`, from those of its parent (the top of the stack; none at the
  // top of the tree).
  void PushPathState(int32_t node, bool top) {
    const size_t at = words_.size();
    words_.resize(at + 2 * w_, 0);
    uint64_t* state = words_.data() + at;
    uint64_t* above = state + w_;
    if (!top) {
      const uint64_t* parentState = state - 2 * w_;
      const uint64_t* parentAbove = parentState + w_;
      for (size_t i = 0; i < w_; ++i) above[i] = parentAbove[i] | parentState[i];
    }
    if (!IsElement(node)) return;
    const NodeRecord& r = nodes_[node];
    const uint64_t* parentState = top ? nullptr : state - 2 * w_;
    for (const ComplexSelector& c : p_.Complexes) {
      for (size_t i = 0; i < c.Compounds.size(); ++i) {
        const Compound& compound = c.Compounds[i];
        const int32_t bit = c.FirstBit + static_cast<int32_t>(i);
        if (i > 0 && !(compound.Before == Combinator::Descendant ? Bit(above, bit - 1)
                                                                 : parentState && Bit(parentState, bit - 1)))
          continue;
        bool matches = true;
        for (const SimpleSelector& simple : compound.Simples) {
          if (!SimpleMatches(simple, 0, 0, node, r)) {
            matches = false;
            break;
          }
        }
        if (matches) SetBit(state, bit);
      }
    }
  }

  // Out of line, and the rare walks below too (DefaultLanguage, Chosen), so that the compiler keeps the subtree
  // walk's step inline in this loop: called through, it cost a quarter more instructions here (cachegrind).
  [[gnu::noinline]] void SelectAlongPaths(std::vector<int32_t>& out, size_t limit) {
    if (limit == 0 || !nodes_.IsValid(scope_)) return;
    std::vector<int32_t> chain;
    for (int32_t x = nodes_[scope_].ParentIndex; nodes_.IsValid(x); x = nodes_[x].ParentIndex) {
      if (chain.size() > static_cast<size_t>(nodes_.ElementCount())) return;  // damaged links
      chain.push_back(x);
    }
    for (size_t i = chain.size(); i-- > 0;) PushPathState(chain[i], i + 1 == chain.size());
    SubtreeWalk walk(nodes_, scope_);
    for (SubtreeWalk::Step step; (step = walk.Next()) != SubtreeWalk::Step::End;) {
      const int32_t node = walk.Node();
      if (step == SubtreeWalk::Step::Leave) {
        words_.resize(words_.size() - 2 * w_);
        continue;
      }
      PushPathState(node, words_.empty());
      if (node != scope_ && Any(words_.data() + words_.size() - 2 * w_, final_.data())) {
        out.push_back(node);
        if (out.size() >= limit) return;
      }
    }
  }

  // ---- states ----
  static void SetBit(uint64_t* s, int32_t bit) { s[bit >> 6] |= uint64_t{1} << (bit & 63); }
  static bool Bit(const uint64_t* s, int32_t bit) { return (s[bit >> 6] >> (bit & 63)) & 1; }
  bool Any(const uint64_t* a, const uint64_t* b) const {
    for (size_t i = 0; i < w_; ++i)
      if (a[i] & b[i]) return true;
    return false;
  }
  int32_t LastBit(int32_t complex) const {
    const ComplexSelector& c = p_.Complexes[static_cast<size_t>(complex)];
    return c.FirstBit + static_cast<int32_t>(c.Compounds.size()) - 1;
  }
  uint64_t* ParentState(const Level& l) { return words_.data() + l.Words; }
  uint64_t* Above(const Level& l) { return words_.data() + l.Words + w_; }
  uint64_t* State(const Level& l, int32_t k) { return words_.data() + l.Words + w_ * (2 + static_cast<size_t>(k)); }
  int32_t Kid(const Level& l, int32_t k) const { return kids_[l.Kids + static_cast<size_t>(k)]; }

  bool IsElement(int32_t node) const { return nodes_.IsValid(node) && nodes_[node].NodeType == DOMElement; }
  // The ordinal of `node` among the element children of the level; -1 for a child that is no element, -2 when
  // it is no child.
  int32_t OrdinalOf(const Level& l, int32_t node) const {
    if (!IsElement(node)) {
      if (!nodes_.IsValid(l.Parent)) return -2;
      for (int32_t kid : nodes_[l.Parent].Children())
        if (kid == node) return -1;
      return -2;
    }
    for (int32_t k = 0; k < l.Count; ++k)
      if (Kid(l, k) == node) return k;
    return -2;
  }

  void PushTop(int32_t top) {
    // A level with no parent whose one child is the top (an element); a top that is no element is a parent of
    // its own level with an empty state.
    if (IsElement(top)) {
      Level l;
      l.Parent = -1;
      l.Kids = kids_.size();
      l.Count = 1;
      kids_.push_back(top);
      l.Words = words_.size();
      words_.resize(words_.size() + 3 * w_, 0);
      l.Ints = ints_.size();
      levels_.push_back(l);
      Pass(levels_.back());
    } else {
      PushLevel(top, kNone, kNone, Context{}, false);
      Pass(levels_.back());
    }
  }

  static constexpr size_t kNone = SIZE_MAX;

  // A level for the child at `ordinal` of the last level (-1: a child that is no element, `node`).
  void PushChildLevel(int32_t ordinal, int32_t node) {
    const size_t at = levels_.size() - 1;
    const Level& l = levels_[at];
    const size_t above = l.Words + w_;
    if (ordinal < 0) {
      // No element: its children see no parent element, and what is above it.
      PushLevel(node, kNone, above, l.Self, false);
    } else {
      PushLevel(Kid(l, ordinal), l.Words + w_ * (2 + static_cast<size_t>(ordinal)), above, ContextOf(l, ordinal), true);
    }
    Pass(levels_.back());
  }

  // A level for `parent`, whose state and the union of the states above it (at those offsets in words_; kNone:
  // empty) make the union above its children. Its children's states are then worked out by Pass.
  void PushLevel(int32_t parent, size_t parentState, size_t aboveParent, Context self, bool element,
                 bool aboveHasParent = false) {
    Level l;
    l.Parent = parent;
    l.Self = self;
    l.Kids = kids_.size();
    for (int32_t kid : nodes_[parent].Children())
      if (IsElement(kid)) kids_.push_back(kid);
    l.Count = static_cast<int32_t>(kids_.size() - l.Kids);
    l.Words = words_.size();
    words_.resize(words_.size() + w_ * (2 + static_cast<size_t>(l.Count)), 0);
    uint64_t* ps = words_.data() + l.Words;
    if (parentState != kNone) std::copy_n(words_.data() + parentState, w_, ps);
    if (aboveParent != kNone) std::copy_n(words_.data() + aboveParent, w_, ps + w_);
    if (!aboveHasParent)
      for (size_t i = 0; i < w_; ++i) ps[w_ + i] |= ps[i];
    l.Ints = ints_.size();
    if (element && p_.UsesForms) {
      const NodeRecord& r = nodes_[parent];
      if (IsHtml(r, u"fieldset") && HasAttribute(r, u"disabled")) {
        l.DisablesChildren = true;
        for (int32_t k = 0; k < l.Count; ++k) {
          if (IsHtml(nodes_[kids_[l.Kids + static_cast<size_t>(k)]], u"legend")) {
            l.FirstLegend = k;
            break;
          }
        }
      }
    }
    levels_.push_back(l);
  }

  // Whether a walk must go below `node`: it has an element child, or a child with children of its own.
  bool WorthEntering(int32_t node) const {
    for (int32_t kid : nodes_[node].Children())
      if (nodes_.IsValid(kid) && (nodes_[kid].NodeType == DOMElement || nodes_[kid].ChildCount() > 0)) return true;
    return false;
  }

  void PopLevel() {
    const Level& l = levels_.back();
    kids_.resize(l.Kids);
    words_.resize(l.Words);
    ints_.resize(l.Ints);
    levels_.pop_back();
  }

  // The states of the level's children: complex selector by complex selector, compound by compound, child by
  // child, so that what a compound needs of the one before (on the parent, above, on an earlier sibling) and of
  // nested lists is there.
  void Pass(Level& l) {
    const size_t at = static_cast<size_t>(&l - levels_.data());
    if (p_.UsesTypePositions) TypePositions(at);
    for (int32_t j = runFirst_; j < runEnd_; ++j) {
      const ComplexSelector& c = p_.Complexes[static_cast<size_t>(j)];
      if (c.Anchored && !inHas_) continue;  // only a :has() run has an anchor
      for (size_t i = 0; i < c.Compounds.size(); ++i) {
        const Compound& compound = c.Compounds[i];
        const int32_t bit = c.FirstBit + static_cast<int32_t>(i);
        if (i > 0 && ((compound.Before == Combinator::Descendant && !Bit(Above(levels_[at]), bit - 1)) ||
                      (compound.Before == Combinator::Child && !Bit(ParentState(levels_[at]), bit - 1))))
          continue;              // no child can be related: the usual case, settled once for the level
        bool sawBefore = false;  // an earlier sibling holds the compound before
        for (int32_t k = 0; k < levels_[at].Count; ++k) {
          bool related = true;
          if (i > 0) {
            const Level& lv = levels_[at];
            switch (compound.Before) {
              case Combinator::Descendant: related = Bit(Above(lv), bit - 1); break;
              case Combinator::Child: related = Bit(ParentState(lv), bit - 1); break;
              case Combinator::NextSibling: related = k > 0 && Bit(State(lv, k - 1), bit - 1); break;
              case Combinator::SubsequentSibling:
                if (k > 0 && Bit(State(lv, k - 1), bit - 1)) sawBefore = true;
                related = sawBefore;
                break;
            }
          }
          if (related && CompoundMatches(compound, at, k)) SetBit(State(levels_[at], k), bit);
        }
      }
    }
  }

  // ---- compounds and simple selectors ----
  bool CompoundMatches(const Compound& compound, size_t at, int32_t k) {
    const int32_t node = Kid(levels_[at], k);
    const NodeRecord& r = nodes_[node];
    for (const SimpleSelector& s : compound.Simples)
      if (!SimpleMatches(s, at, k, node, r)) return false;
    return true;
  }

  static bool IsHtmlElement(const NodeRecord& r) { return r.Namespace == 0; }
  static bool IsHtml(const NodeRecord& r, std::u16string_view name) {
    return r.Namespace == 0 && SameAscii(r.Name.View(), name);
  }
  // The attribute `name` (the first of that name); null when there is none. Names compare without regard to
  // ASCII case, except on SVG and MathML elements.
  static const AttributeRecord* FindAttribute(const NodeRecord& r, std::u16string_view name) {
    for (const AttributeRecord& a : r.Attributes())
      if (r.Namespace == 0 ? SameAscii(a.Name.View(), name) : a.Name.View() == name) return &a;
    return nullptr;
  }
  static bool HasAttribute(const NodeRecord& r, std::u16string_view name) { return FindAttribute(r, name); }

  // An attribute the HTML5 reader put in a namespace keeps its prefix in its name ("xlink:href"): its local name
  // follows the colon. Any other attribute has no namespace, and its whole name is its local name.
  static std::u16string_view LocalName(const AttributeRecord& a) {
    const std::u16string_view name = a.Name.View();
    if (a.Namespace == 0) return name;
    const size_t colon = name.find(u':');
    return colon == std::u16string_view::npos ? name : name.substr(colon + 1);
  }

  bool AttributeMatches(const SimpleSelector& s, const NodeRecord& r) const {
    for (const AttributeRecord& a : r.Attributes()) {
      // Without "*|" only attributes in no namespace are meant.
      if (a.Namespace != 0 && s.Space != NamespaceRule::Any) continue;
      const std::u16string_view name = LocalName(a);
      if (!(r.Namespace == 0 ? SameAscii(name, s.Name) : name == s.Name)) continue;
      if (s.Operator == AttributeOperator::Exists) return true;
      const bool ignoreCase = s.Case == ValueCase::Insensitive ||
                              (s.Case == ValueCase::Default && r.Namespace == 0 && ValueIgnoresCase(s.Name));
      const std::u16string_view v = a.Value.View(), want = s.Value;
      const auto same = [&](std::u16string_view x, std::u16string_view y) {
        return ignoreCase ? SameAscii(x, y) : x == y;
      };
      bool ok = false;
      switch (s.Operator) {
        case AttributeOperator::Exists: ok = true; break;
        case AttributeOperator::Equals: ok = same(v, want); break;
        case AttributeOperator::Includes:
          ok = std::none_of(want.begin(), want.end(), IsSpace) && TokenListContains(v, want, ignoreCase);
          break;
        case AttributeOperator::DashMatch:
          ok = same(v, want) ||
               (v.size() > want.size() && v[want.size()] == u'-' && same(v.substr(0, want.size()), want));
          break;
        case AttributeOperator::Prefix:
          ok = !want.empty() && v.size() >= want.size() && same(v.substr(0, want.size()), want);
          break;
        case AttributeOperator::Suffix:
          ok = !want.empty() && v.size() >= want.size() && same(v.substr(v.size() - want.size()), want);
          break;
        case AttributeOperator::Substring:
          if (want.empty() || v.size() < want.size()) break;
          for (size_t i = 0; i + want.size() <= v.size() && !ok; ++i) ok = same(v.substr(i, want.size()), want);
          break;
      }
      if (ok) return true;  // any attribute of the name may match (a page may repeat one)
    }
    return false;
  }

  // The context of the element child `k` of the level at `at`.
  Context ContextOf(const Level& l, int32_t k) const {
    Context c = l.Self;
    c.InDisabledFieldset = l.Self.InDisabledFieldset || (l.DisablesChildren && k != l.FirstLegend);
    if (p_.UsesForms) {
      const NodeRecord& r = nodes_[Kid(l, k)];
      if (const AttributeRecord* editable = IsHtmlElement(r) ? FindAttribute(r, u"contenteditable") : nullptr) {
        const std::u16string_view v = editable->Value.View();
        if (v.empty() || SameAscii(v, u"true") || SameAscii(v, u"plaintext-only")) c.Editable = true;
        else if (SameAscii(v, u"false")) c.Editable = false;
      }
    }
    if (p_.UsesLang) {
      if (const AttributeRecord* lang = LangAttribute(nodes_[Kid(l, k)])) {
        c.Lang = lang->Value.View();
        c.HasLang = true;
      }
    }
    return c;
  }

  // The attribute that gives an element's language, as the HTML standard has it: xml:lang in the XML namespace on
  // any element, before lang in no namespace on HTML and SVG elements (an HTML element's xml:lang has no namespace
  // and says nothing); null when the element has neither. A table without namespaces has no way to tell, so there
  // an attribute named xml:lang is taken for the XML one, before lang, on every element.
  const AttributeRecord* LangAttribute(const NodeRecord& r) const {
    const AttributeRecord* lang = nullptr;
    if (!nodes_.Namespaced()) {
      for (const AttributeRecord& a : r.Attributes()) {
        if (SameAscii(a.Name.View(), u"xml:lang")) return &a;
        if (!lang && SameAscii(a.Name.View(), u"lang")) lang = &a;
      }
      return lang;
    }
    const bool readsLang = r.Namespace == static_cast<uint8_t>(ElementNamespace::Html) ||
                           r.Namespace == static_cast<uint8_t>(ElementNamespace::Svg);
    for (const AttributeRecord& a : r.Attributes()) {
      if (a.Namespace == static_cast<uint8_t>(AttributeNamespace::Xml) && LocalName(a) == u"lang") return &a;
      if (!lang && readsLang && a.Namespace == 0 &&
          (r.Namespace == 0 ? SameAscii(a.Name.View(), u"lang") : a.Name.View() == u"lang"))
        lang = &a;
    }
    return lang;
  }

  // The language of elements with no language attribute on them or above them: the document's default language
  // that its <meta http-equiv=content-language> elements set, each in turn in document order, so the last one that
  // gives one counts. Its content counts only without a comma, and then its first run of characters other than
  // white space; empty when no meta gives one.
  [[gnu::cold, gnu::noinline]] std::u16string_view DefaultLanguage(int32_t node) {
    int32_t top = node;
    for (AncestorWalk up(nodes_, node); (node = up.Next()) >= 0;) top = node;
    // An element outside the document (made and not inserted yet) takes the document's default all the same.
    if (!nodes_.IsValid(top) || nodes_[top].NodeType != DOMDocument) top = 0;
    if (!nodes_.IsValid(top) || nodes_[top].NodeType != DOMDocument) return {};
    if (defaultLanguageOf_ == top) return defaultLanguage_;
    defaultLanguageOf_ = top;
    defaultLanguage_ = {};
    ForEachInSubtree(nodes_, top, [&](int32_t x) {
      const NodeRecord& r = nodes_[x];
      if (r.NodeType != DOMElement || !IsHtml(r, u"meta")) return true;
      const AttributeRecord* equiv = FindAttribute(r, u"http-equiv");
      const AttributeRecord* content = FindAttribute(r, u"content");
      if (!equiv || !content || !SameAscii(equiv->Value.View(), u"content-language")) return false;
      const std::u16string_view v = content->Value.View();
      if (v.find(u',') != std::u16string_view::npos) return false;
      size_t start = 0;
      while (start < v.size() && IsSpace(v[start])) ++start;
      size_t end = start;
      while (end < v.size() && !IsSpace(v[end])) ++end;
      if (end > start) defaultLanguage_ = v.substr(start, end - start);
      return false;
    });
    return defaultLanguage_;
  }

  // HTML's a and area with an href, and SVG's a with an href or an xlink:href.
  static bool IsLink(const NodeRecord& r) {
    if (IsHtml(r, u"a") || IsHtml(r, u"area")) return HasAttribute(r, u"href");
    if (r.Namespace != static_cast<uint8_t>(ElementNamespace::Svg) || r.Name.View() != u"a") return false;
    for (const AttributeRecord& a : r.Attributes())
      if ((a.Namespace == 0 && a.Name.View() == u"href") ||
          (a.Namespace == static_cast<uint8_t>(AttributeNamespace::XLink) && LocalName(a) == u"href"))
        return true;
    return false;
  }

  // ---- options ----
  // What a static page says of its options, as HTML's selectedness setting algorithm leaves them when the page is
  // read. A select's list of options holds the option elements below it, save those below another option, an hr, a
  // datalist, a select within it, or an optgroup within an optgroup. Going up from an option, the first select met
  // is its select, unless one of those comes first. What a walk up finds is kept for every node it passed, and
  // each select's choice is worked out once for its whole list, so any number of options costs linear time.

  // The select found going up from `x` (`optgroup`: an optgroup has been passed already); -1 when there is none.
  int32_t SelectAbove(int32_t x, bool optgroup) {
    if (ownerMemo_.empty()) ownerMemo_.assign(2 * (static_cast<size_t>(nodes_.ElementCount()) + 1), -2);
    optionChain_.clear();
    int32_t found = -1;
    for (int64_t left = static_cast<int64_t>(nodes_.ElementCount()) + 1; nodes_.IsValid(x) && left-- > 0;) {
      const size_t slot = 2 * static_cast<size_t>(x) + optgroup;
      if (ownerMemo_[slot] != -2) {
        found = ownerMemo_[slot];
        break;
      }
      optionChain_.push_back(slot);
      const NodeRecord& r = nodes_[x];
      if (r.NodeType == DOMElement && r.Namespace == 0) {
        if (IsHtml(r, u"select")) {
          found = x;
          break;
        }
        if (IsHtml(r, u"option") || IsHtml(r, u"hr") || IsHtml(r, u"datalist")) break;
        if (IsHtml(r, u"optgroup")) {
          if (optgroup) break;
          optgroup = true;
        }
      }
      x = r.ParentIndex;
    }
    for (size_t slot : optionChain_) ownerMemo_[slot] = found;  // each node passed leads to the same end
    return found;
  }

  // Whether an option below `x` is disabled by an optgroup: going up, a disabled optgroup comes before a select,
  // an hr, a datalist or an option.
  bool DisabledAbove(int32_t x) {
    if (disabledMemo_.empty()) disabledMemo_.assign(static_cast<size_t>(nodes_.ElementCount()) + 1, -1);
    optionChain_.clear();
    bool found = false;
    for (int64_t left = static_cast<int64_t>(nodes_.ElementCount()) + 1; nodes_.IsValid(x) && left-- > 0;) {
      if (disabledMemo_[static_cast<size_t>(x)] >= 0) {
        found = disabledMemo_[static_cast<size_t>(x)] != 0;
        break;
      }
      optionChain_.push_back(static_cast<size_t>(x));
      const NodeRecord& r = nodes_[x];
      if (r.NodeType == DOMElement && r.Namespace == 0) {
        if (IsHtml(r, u"select") || IsHtml(r, u"option") || IsHtml(r, u"hr") || IsHtml(r, u"datalist")) break;
        if (IsHtml(r, u"optgroup") && HasAttribute(r, u"disabled")) {
          found = true;
          break;
        }
      }
      x = r.ParentIndex;
    }
    for (size_t at : optionChain_) disabledMemo_[at] = found;
    return found;
  }

  bool OptionDisabled(int32_t option) {
    const NodeRecord& r = nodes_[option];
    return HasAttribute(r, u"disabled") || DisabledAbove(r.ParentIndex);
  }

  // A select's display size: its size attribute read as a non-negative integer, else 4 with multiple and 1
  // without.
  static int64_t DisplaySize(const NodeRecord& select) {
    const bool multiple = HasAttribute(select, u"multiple");
    const AttributeRecord* size = FindAttribute(select, u"size");
    if (!size) return multiple ? 4 : 1;
    const std::u16string_view v = size->Value.View();
    size_t i = 0;
    while (i < v.size() && IsSpace(v[i])) ++i;
    bool negative = false;
    if (i < v.size() && (v[i] == u'-' || v[i] == u'+')) negative = v[i++] == u'-';
    if (i >= v.size() || v[i] < u'0' || v[i] > u'9') return multiple ? 4 : 1;
    int64_t n = 0;
    for (; i < v.size() && v[i] >= u'0' && v[i] <= u'9'; ++i) n = std::min<int64_t>(n * 10 + (v[i] - u'0'), INT32_MAX);
    if (negative && n > 0) return multiple ? 4 : 1;
    return n;
  }

  // The one option a select without multiple has selected (-1: none), or kByAttribute for a select with multiple,
  // whose options are selected as their selected attributes say. Without multiple only the last option with the
  // attribute stays selected, and when none has it a select of display size 1 selects its first option that is
  // not disabled.
  static constexpr int32_t kByAttribute = -3;
  [[gnu::cold, gnu::noinline]] int32_t Chosen(int32_t select) {
    const auto known = chosen_.find(select);
    if (known != chosen_.end()) return known->second;
    int32_t chosen = -1;
    if (HasAttribute(nodes_[select], u"multiple")) {
      chosen = kByAttribute;
    } else {
      int32_t first = -1, optgroups = 0;
      SubtreeWalk walk(nodes_, select);
      for (SubtreeWalk::Step step; (step = walk.Next()) != SubtreeWalk::Step::End;) {
        const int32_t x = walk.Node();
        const NodeRecord& r = nodes_[x];
        const bool html = r.NodeType == DOMElement && r.Namespace == 0;
        if (step == SubtreeWalk::Step::Leave) {
          if (html && IsHtml(r, u"optgroup")) --optgroups;
          continue;
        }
        if (x == select || !html) continue;
        if (IsHtml(r, u"option")) {
          if (HasAttribute(r, u"selected")) chosen = x;
          else if (first < 0 && chosen < 0 && !OptionDisabled(x)) first = x;
          walk.SkipChildren();
        } else if (IsHtml(r, u"hr") || IsHtml(r, u"datalist") || IsHtml(r, u"select") ||
                   (IsHtml(r, u"optgroup") && optgroups > 0)) {
          walk.SkipChildren();
        } else if (IsHtml(r, u"optgroup")) {
          ++optgroups;
        }
      }
      if (chosen < 0 && DisplaySize(nodes_[select]) == 1) chosen = first;
    }
    chosen_.emplace(select, chosen);
    return chosen;
  }

  bool IsSelected(int32_t option) {
    const int32_t select = SelectAbove(nodes_[option].ParentIndex, false);
    const bool attribute = HasAttribute(nodes_[option], u"selected");
    if (select < 0) return attribute;
    const int32_t chosen = Chosen(select);
    return chosen == kByAttribute ? attribute : chosen == option;
  }

  static bool IsFormControl(const NodeRecord& r) {
    return IsHtml(r, u"button") || IsHtml(r, u"input") || IsHtml(r, u"select") || IsHtml(r, u"textarea") ||
           IsHtml(r, u"optgroup") || IsHtml(r, u"option") || IsHtml(r, u"fieldset");
  }
  bool IsDisabled(size_t at, int32_t k, const NodeRecord& r) {
    if (!IsFormControl(r)) return false;
    if (HasAttribute(r, u"disabled")) return true;
    const Level& l = levels_[at];
    if (IsHtml(r, u"option")) return DisabledAbove(r.ParentIndex);
    if (IsHtml(r, u"optgroup")) return false;
    return ContextOf(l, k).InDisabledFieldset;
  }
  // The state an input's type attribute puts it in: one of the known types, small letters; "text" for a missing
  // or unknown one.
  static std::u16string_view InputType(const NodeRecord& r) {
    static constexpr std::u16string_view kTypes[] = {
        u"text",  u"search",         u"url",    u"tel",    u"email",    u"password", u"date", u"month",  u"week",
        u"time",  u"datetime-local", u"number", u"hidden", u"checkbox", u"radio",    u"file", u"submit", u"image",
        u"reset", u"button",         u"range",  u"color"};
    const AttributeRecord* type = FindAttribute(r, u"type");
    if (!type) return u"text";
    for (std::u16string_view t : kTypes)
      if (SameAscii(type->Value.View(), t)) return t;
    return u"text";
  }
  static bool InputTypeIn(const NodeRecord& r, std::initializer_list<std::u16string_view> types) {
    if (!IsHtml(r, u"input")) return false;
    const std::u16string_view type = InputType(r);
    return std::find(types.begin(), types.end(), type) != types.end();
  }
  // Inputs whose value is text the user edits (what readonly applies to).
  static bool IsTextInput(const NodeRecord& r) {
    return InputTypeIn(r, {u"text", u"search", u"url", u"tel", u"email", u"password", u"date", u"month", u"week",
                           u"time", u"datetime-local", u"number"});
  }
  // Elements the required attribute applies to.
  static bool TakesRequired(const NodeRecord& r) {
    if (IsHtml(r, u"select") || IsHtml(r, u"textarea")) return true;
    return IsHtml(r, u"input") &&
           !InputTypeIn(r, {u"hidden", u"range", u"color", u"submit", u"image", u"reset", u"button"});
  }
  bool IsReadWrite(size_t at, int32_t k, const NodeRecord& r) {
    if (!IsHtmlElement(r)) return false;
    if (IsTextInput(r) || IsHtml(r, u"textarea")) return !HasAttribute(r, u"readonly") && !IsDisabled(at, k, r);
    return ContextOf(levels_[at], k).Editable;
  }

  bool SimpleMatches(const SimpleSelector& s, size_t at, int32_t k, int32_t node, const NodeRecord& r) {
    switch (s.Kind) {
      case SimpleKind::Type: {
        // "|name": elements in no namespace, which only the tables without namespaces hold.
        if (s.Space == NamespaceRule::None && nodes_.Namespaced()) return false;
        if (s.Name.empty()) return true;
        // Readers share one text among the elements of a name, so the answer for that text is kept.
        const std::u16string_view name = r.Name.View();
        NameMemo& memo = memos_[static_cast<size_t>(s.Slot)];
        if (memo.Text == name.data() && memo.Namespace == r.Namespace) return memo.Result;
        memo.Text = name.data();
        memo.Namespace = r.Namespace;
        memo.Result = r.Namespace == 0 ? SameAscii(name, s.Name) : name == s.Name;
        return memo.Result;
      }
      case SimpleKind::Id:
        for (const AttributeRecord& a : r.Attributes())
          if (SameAscii(a.Name.View(), u"id") && a.Value.View() == s.Name) return true;
        return false;
      case SimpleKind::Class:
        for (const AttributeRecord& a : r.Attributes())
          if (SameAscii(a.Name.View(), u"class") && TokenListContains(a.Value.View(), s.Name, false)) return true;
        return false;
      case SimpleKind::Attribute: return AttributeMatches(s, r);
      case SimpleKind::Root: return nodes_.IsValid(r.ParentIndex) && nodes_[r.ParentIndex].NodeType == DOMDocument;
      case SimpleKind::Empty:
        for (int32_t kid : r.Children()) {
          if (!nodes_.IsValid(kid)) continue;
          const NodeRecord& c = nodes_[kid];
          if (c.NodeType == DOMComment || c.NodeType == DOMProcessingInstruction) continue;
          if ((c.NodeType == DOMText || c.NodeType == DOMCDataSection) && c.Value.View().empty()) continue;
          return false;
        }
        return true;
      case SimpleKind::NthChild:
      case SimpleKind::NthLastChild: {
        const Level& l = levels_[at];
        int64_t position;
        if (s.List < 0) {
          position = s.Kind == SimpleKind::NthChild ? k + 1 : l.Count - k;
        } else {
          if (!InList(s.List, State(l, k))) return false;
          const int32_t* counts = Counts(at, s.List);
          position = s.Kind == SimpleKind::NthChild ? counts[k] + 1 : counts[l.Count] - counts[k];
        }
        return NthMatches(s.A, s.B, position);
      }
      case SimpleKind::NthOfType:
      case SimpleKind::NthLastOfType: {
        const int32_t* positions = ints_.data() + levels_[at].Ints + 2 * static_cast<size_t>(k);
        return NthMatches(s.A, s.B, s.Kind == SimpleKind::NthOfType ? positions[0] + 1 : positions[1] - positions[0]);
      }
      case SimpleKind::Not: return !InList(s.List, State(levels_[at], k));
      case SimpleKind::Is: return InList(s.List, State(levels_[at], k));
      case SimpleKind::Has: return HasMatch(s.List, at, k);
      case SimpleKind::Link: return IsLink(r);
      case SimpleKind::Checked:
        if (IsHtml(r, u"input")) {
          const AttributeRecord* type = FindAttribute(r, u"type");
          return type && (SameAscii(type->Value.View(), u"checkbox") || SameAscii(type->Value.View(), u"radio")) &&
                 HasAttribute(r, u"checked");
        }
        return IsHtml(r, u"option") && IsSelected(node);
      case SimpleKind::Disabled: return IsDisabled(at, k, r);
      case SimpleKind::Enabled: return IsFormControl(r) && !IsDisabled(at, k, r);
      case SimpleKind::Required:
      case SimpleKind::Optional:
        return TakesRequired(r) && HasAttribute(r, u"required") == (s.Kind == SimpleKind::Required);
      case SimpleKind::ReadWrite: return IsReadWrite(at, k, r);
      case SimpleKind::ReadOnly: return IsHtmlElement(r) && !IsReadWrite(at, k, r);
      case SimpleKind::PlaceholderShown: {
        // A placeholder shows when there is one to show and no value hides it.
        const AttributeRecord* placeholder = FindAttribute(r, u"placeholder");
        if (!placeholder || placeholder->Value.View().empty()) return false;
        if (InputTypeIn(r, {u"text", u"search", u"url", u"tel", u"email", u"password", u"number"})) {
          const AttributeRecord* value = FindAttribute(r, u"value");
          return !value || value->Value.View().empty();
        }
        if (!IsHtml(r, u"textarea")) return false;
        for (int32_t kid : r.Children())
          if (nodes_.IsValid(kid) && !nodes_[kid].Value.View().empty()) return false;
        return true;
      }
      case SimpleKind::Scope: {
        if (nodes_.IsValid(scope_) && nodes_[scope_].NodeType == DOMElement) return node == scope_;
        // no element in scope: :scope is :root
        return nodes_.IsValid(r.ParentIndex) && nodes_[r.ParentIndex].NodeType == DOMDocument;
      }
      case SimpleKind::Lang: {
        if (s.Name.empty()) return false;
        const Context c = ContextOf(levels_[at], k);
        const std::u16string_view lang = c.HasLang ? c.Lang : DefaultLanguage(node);
        return SameAscii(lang, s.Name) ||
               (lang.size() > s.Name.size() && lang[s.Name.size()] == u'-' && StartsWithAscii(lang, s.Name));
      }
      case SimpleKind::Never: return false;
      case SimpleKind::Anchor: return node == anchor_;
    }
    return false;
  }

  bool InList(int32_t list, const uint64_t* state) const {
    for (int32_t c : p_.Lists[static_cast<size_t>(list)].Complexes)
      if (Bit(state, LastBit(c))) return true;
    return false;
  }

  // A list's array over the level's children (Count + 1 entries), made on first use in the level, when the
  // states it reads are all known; null when it is still to be made, which the caller then does.
  int32_t* LevelArray(size_t at, int32_t list, bool& made) {
    Level& l = levels_[at];
    const size_t size = static_cast<size_t>(l.Count) + 2;
    const size_t typeWords = p_.UsesTypePositions ? 2 * static_cast<size_t>(l.Count) : 0;
    if (ints_.size() < l.Ints + typeWords + countedSlot_.size() * size)
      ints_.resize(l.Ints + typeWords + countedSlot_.size() * size, -1);
    int32_t* base = ints_.data() + l.Ints + typeWords + countedSlot_.at(list) * size;
    made = base[0] >= 0;  // base[0]: made; then the entries
    base[0] = 1;
    return base + 1;
  }

  // For an "of S" list: for each child, how many children before it match S; the last entry, how many do in all.
  const int32_t* Counts(size_t at, int32_t list) {
    bool made = false;
    int32_t* counts = LevelArray(at, list, made);
    if (!made) {
      const Level& l = levels_[at];
      int32_t n = 0;
      for (int32_t k = 0; k < l.Count; ++k) {
        counts[k] = n;
        if (InList(list, State(l, k))) ++n;
      }
      counts[l.Count] = n;
    }
    return counts;
  }

  // For each child: its place among the children of its type, and how many there are.
  void TypePositions(size_t at) {
    Level& l = levels_[at];
    ints_.resize(l.Ints + 2 * static_cast<size_t>(l.Count));
    std::unordered_map<std::u16string, int32_t> seen;
    std::u16string key;
    std::vector<int32_t> group(static_cast<size_t>(l.Count));
    std::vector<int32_t> totals;
    for (int32_t k = 0; k < l.Count; ++k) {
      const NodeRecord& r = nodes_[Kid(l, k)];
      key.assign(1, static_cast<char16_t>(r.Namespace));
      for (char16_t c : r.Name.View()) key += r.Namespace == 0 ? AsciiLower(c) : c;
      auto [it, added] = seen.emplace(key, static_cast<int32_t>(totals.size()));
      if (added) totals.push_back(0);
      group[static_cast<size_t>(k)] = it->second;
      ints_[l.Ints + 2 * static_cast<size_t>(k)] = totals[static_cast<size_t>(it->second)]++;
    }
    for (int32_t k = 0; k < l.Count; ++k)
      ints_[l.Ints + 2 * static_cast<size_t>(k) + 1] = totals[static_cast<size_t>(group[static_cast<size_t>(k)])];
  }

  // ---- :has() ----
  // Relative selectors that only look at later siblings (+ and ~ all through): answered for all the children of a
  // level at once, from the right, so a long list of siblings costs one pass.
  static bool SiblingsOnly(const SelectorList& l) { return l.Relative && l.SiblingRegion && l.Depth == 0; }
  // :has(X) with X one compound of selectors that need nothing but the element: answered for every element of the
  // table at once, by marking the ancestors of each element that matches X.
  bool DescendantOfOneCompound(const SelectorList& l) const {
    if (!l.Relative) return false;
    for (int32_t c : l.Complexes) {
      const ComplexSelector& complex = p_.Complexes[static_cast<size_t>(c)];
      if (complex.Compounds.size() != 2 || complex.Compounds[1].Before != Combinator::Descendant) return false;
      for (const SimpleSelector& s : complex.Compounds[1].Simples)
        if (!NeedsOnlyTheElement(s.Kind)) return false;
    }
    return true;
  }
  static bool NeedsOnlyTheElement(SimpleKind kind) {
    switch (kind) {
      case SimpleKind::Type:
      case SimpleKind::Id:
      case SimpleKind::Class:
      case SimpleKind::Attribute:
      case SimpleKind::Root:
      case SimpleKind::Empty:
      case SimpleKind::Link:
      case SimpleKind::Checked:
      case SimpleKind::Required:
      case SimpleKind::Optional:
      case SimpleKind::PlaceholderShown:
      case SimpleKind::Scope:
      case SimpleKind::Never: return true;
      default: return false;
    }
  }

  const int32_t* SiblingHas(int32_t list, size_t at) {
    bool made = false;
    int32_t* has = LevelArray(at, list, made);
    if (made) return has;
    const int32_t count = levels_[at].Count;
    std::fill(has, has + count + 1, 0);
    std::vector<uint8_t> next(static_cast<size_t>(count) + 1), here(static_cast<size_t>(count) + 1);
    for (int32_t c : p_.Lists[static_cast<size_t>(list)].Complexes) {
      const ComplexSelector& complex = p_.Complexes[static_cast<size_t>(c)];
      // next[j]: the chain from the compound after this one can be completed from child j; filled from the last
      // compound back to the first after the anchor.
      std::fill(next.begin(), next.end(), 1);
      Combinator after = Combinator::NextSibling;  // unused for the last compound
      for (size_t i = complex.Compounds.size() - 1; i >= 1; --i) {
        const bool last = i + 1 == complex.Compounds.size();
        bool later = false;  // for ~: some child after j completes the rest
        for (int32_t j = count - 1; j >= 0; --j) {
          const bool rest =
              last || (after == Combinator::NextSibling ? j + 1 < count && next[static_cast<size_t>(j + 1)] : later);
          if (!last && next[static_cast<size_t>(j)]) later = true;
          here[static_cast<size_t>(j)] = rest && CompoundMatches(complex.Compounds[i], at, j);
        }
        here[static_cast<size_t>(count)] = 0;
        std::swap(next, here);
        after = complex.Compounds[i].Before;
      }
      // The anchor at k: the first compound after it is related by `after`.
      bool later = false;
      for (int32_t k = count - 1; k >= 0; --k) {
        const bool found = after == Combinator::NextSibling ? k + 1 < count && next[static_cast<size_t>(k + 1)] : later;
        if (found) has[k] = 1;
        if (next[static_cast<size_t>(k)]) later = true;
      }
    }
    return has;
  }

  const std::vector<uint8_t>& SubtreeHas(int32_t list) {
    std::vector<uint8_t>& has = subtreeHas_[list];
    if (!has.empty()) return has;
    has.assign(static_cast<size_t>(nodes_.ElementCount()) + 1, 0);
    const SelectorList& l = p_.Lists[static_cast<size_t>(list)];
    for (int32_t node = 0; node <= nodes_.ElementCount(); ++node) {
      if (!IsElement(node)) continue;
      const NodeRecord& r = nodes_[node];
      bool matches = false;
      for (int32_t c : l.Complexes) {
        const Compound& compound = p_.Complexes[static_cast<size_t>(c)].Compounds[1];
        matches = std::all_of(compound.Simples.begin(), compound.Simples.end(),
                              [&](const SimpleSelector& s) { return SimpleMatches(s, 0, 0, node, r); });
        if (matches) break;
      }
      if (!matches) continue;
      // Every ancestor has it; a marked one has had its own ancestors marked, so each is marked once.
      int32_t steps = 0;
      for (int32_t up = r.ParentIndex;
           nodes_.IsValid(up) && !has[static_cast<size_t>(up)] && steps <= nodes_.ElementCount();
           up = nodes_[up].ParentIndex, ++steps)
        has[static_cast<size_t>(up)] = 1;
    }
    return has;
  }

  // Whether an element below the child `k` (or, for a list that starts with + or ~, after it) matches one of the
  // relative selectors anchored at it. The run works out the states of the list's own selectors only.
  bool HasMatch(int32_t list, size_t at, int32_t k) {
    const SelectorList& l = p_.Lists[static_cast<size_t>(list)];
    if (!searchOnly_) {
      if (SiblingsOnly(l)) return SiblingHas(list, at)[k] != 0;
      if (DescendantOfOneCompound(l)) return SubtreeHas(list)[static_cast<size_t>(Kid(levels_[at], k))] != 0;
      if (AnsweredFromBelow(l)) return UpwardHas(list, at, k);
    }
    const int32_t savedFirst = runFirst_, savedEnd = runEnd_, savedAnchor = anchor_;
    const bool savedInHas = inHas_;
    runFirst_ = l.FirstComplex;
    runEnd_ = l.Complexes.back() + 1;
    anchor_ = Kid(levels_[at], k);
    inHas_ = true;
    std::vector<uint64_t> want(w_, 0);
    for (int32_t c : l.Complexes) SetBit(want.data(), LastBit(c));
    const size_t bottom = levels_.size();
    bool found = false;
    if (!l.SiblingRegion) {
      // The anchor is the parent of the region: its state gets the anchors' bits.
      const Level& parent = levels_[at];
      PushLevel(anchor_, parent.Words + w_ * (2 + static_cast<size_t>(k)), parent.Words + w_, ContextOf(parent, k),
                true);
      for (int32_t c : l.Complexes) {
        SetBit(ParentState(levels_.back()), p_.Complexes[static_cast<size_t>(c)].FirstBit);
        SetBit(Above(levels_.back()), p_.Complexes[static_cast<size_t>(c)].FirstBit);
      }
      Pass(levels_.back());
      found = SearchFrom(bottom, want.data(), -1, l.Depth, 0);
    } else {
      // The anchor's parent again, with the anchor among its children.
      const Level copy = levels_[at];
      if (nodes_.IsValid(copy.Parent)) {
        PushLevel(copy.Parent, copy.Words, copy.Words + w_, copy.Self, IsElement(copy.Parent), true);
        Pass(levels_.back());
        found = SearchFrom(bottom, want.data(), anchor_, l.Depth < 0 ? -1 : l.Depth + 1, l.Siblings);
      }
    }
    while (levels_.size() > bottom) PopLevel();
    runFirst_ = savedFirst;
    runEnd_ = savedEnd;
    anchor_ = savedAnchor;
    inHas_ = savedInHas;
    return found;
  }

  // Walks below the level at `bottom` until an element holds a bit of `want`; with `after` >= 0, only that child
  // and the children after it (and what is below them) are looked at, at most `siblings` of those after it unless
  // that is -1 (a list may hold selectors that go below the anchor beside those that go after it). Levels deeper
  // than `depth` below the bottom one are not entered unless that is -1.
  bool SearchFrom(size_t bottom, const uint64_t* want, int32_t after, int32_t depth, int32_t siblings) {
    const uint32_t mark = nodes_.NewWalkMark();
    if (after >= 0) {
      Level& l = levels_[bottom];
      const std::span<const int32_t> kids = nodes_[l.Parent].Children();
      while (static_cast<size_t>(l.Next) < kids.size() && kids[static_cast<size_t>(l.Next)] != after) {
        const int32_t child = kids[static_cast<size_t>(l.Next++)];
        if (IsElement(child) && l.NextElement < l.Count && Kid(l, l.NextElement) == child) ++l.NextElement;
      }
      if (siblings >= 0) {  // the region ends after that many elements
        const size_t from = std::min(kids.size(), static_cast<size_t>(l.Next) + 1);
        std::span<const int32_t> rest = kids.subspan(from);
        int32_t elements = 0;
        size_t end = 0;
        while (end < rest.size() && elements < siblings)
          if (IsElement(rest[end++])) ++elements;
        regionEnd_ = static_cast<int32_t>(from + end);
      }
    }
    return WalkLevels(
        bottom, mark,
        [&](const Level& l, bool atBottom) {
          return atBottom && after >= 0 && siblings >= 0 && l.Next >= regionEnd_;  // past the region
        },
        [&](const Level& l, int32_t, int32_t k) { return Any(State(l, k), want); },
        [&](int32_t child) {
          return (depth < 0 || static_cast<int32_t>(levels_.size() - bottom) < depth) && WorthEntering(child);
        });
  }

  // ---- :has() answered from below ----
  // A relative selector is a chain of compounds from the anchor; read backwards, each compound asks whether an
  // element matches it and the rest of the chain can be completed from there: below it (descendant, child) or after
  // it (next or a later sibling). Those answers combine from the children up, so one walk of the tree, the levels
  // of each parent done once its children's subtrees are, answers every element as an anchor: O(elements x
  // compounds) whatever the depth. The compounds are matched on the levels the walk goes down through, with the
  // states of the selectors nested in the list, so positions, languages and nested lists read as everywhere else.
  // What needs this: the forms that reach any depth below the anchor, or past its siblings and below them.
  bool AnsweredFromBelow(const SelectorList& l) const { return l.Relative && (l.SiblingRegion || l.Depth < 0); }

  // Per node and compound after the anchor (a slot): the element matches the compound with the rest of the chain
  // completed from it; some descendant does; some child does.
  enum : uint8_t { kMatched = 1, kBelow = 2, kChildMatched = 4 };
  struct Upward {
    size_t Slots = 0;
    std::vector<uint8_t> Flags;   // by node, then slot
    std::vector<uint8_t> Answer;  // by element: 0 not worked out yet, 1 no, 2 yes
  };

  bool UpwardHas(int32_t list, size_t at, int32_t k) {
    Upward& u = upward_[list];
    if (u.Answer.empty()) {
      for (int32_t c : p_.Lists[static_cast<size_t>(list)].Complexes)
        u.Slots += p_.Complexes[static_cast<size_t>(c)].Compounds.size() - 1;
      const size_t records = static_cast<size_t>(nodes_.ElementCount()) + 1;
      u.Flags.assign(records * u.Slots, 0);
      u.Answer.assign(records, 0);
    }
    const auto anchor = static_cast<size_t>(Kid(levels_[at], k));
    if (u.Answer[anchor] == 0) WorkUpward(list, u, at);
    return u.Answer[anchor] == 2;
  }

  // A copy of the level at `at` on top of the stack, with its children's states, to walk down from.
  void PushCopyOf(size_t at) {
    Level l = levels_[at];
    const size_t count = static_cast<size_t>(l.Count), words = w_ * (2 + count);
    const size_t kidsFrom = l.Kids, wordsFrom = l.Words;
    l.Kids = kids_.size();
    kids_.resize(kids_.size() + count);
    std::copy_n(kids_.begin() + static_cast<std::ptrdiff_t>(kidsFrom), count,
                kids_.begin() + static_cast<std::ptrdiff_t>(l.Kids));
    l.Words = words_.size();
    words_.resize(words_.size() + words);
    std::copy_n(words_.begin() + static_cast<std::ptrdiff_t>(wordsFrom), words,
                words_.begin() + static_cast<std::ptrdiff_t>(l.Words));
    l.Ints = ints_.size();
    l.Next = l.NextElement = 0;
    levels_.push_back(l);
    if (p_.UsesTypePositions) TypePositions(levels_.size() - 1);
  }

  // Answers every child of the level at `at`, and every element below them, as an anchor of `list`.
  void WorkUpward(int32_t list, Upward& u, size_t at) {
    const SelectorList& l = p_.Lists[static_cast<size_t>(list)];
    const int32_t savedFirst = runFirst_, savedEnd = runEnd_;
    const bool savedInHas = inHas_;
    runFirst_ = l.FirstComplex;  // the list's nested selectors; its relative ones are worked out here
    runEnd_ = l.Complexes.back() + 1;
    inHas_ = false;
    const size_t bottom = levels_.size();
    PushCopyOf(at);
    const uint32_t mark = nodes_.NewWalkMark();
    int64_t budget = static_cast<int64_t>(nodes_.ElementCount()) + 1;
    while (levels_.size() > bottom) {
      const size_t top = levels_.size() - 1;
      Level& lv = levels_[top];
      // The top of a tree that is an element is the one child of a level without parent.
      const std::span<const int32_t> kids =
          nodes_.IsValid(lv.Parent) ? nodes_[lv.Parent].Children()
                                    : std::span<const int32_t>(kids_.data() + lv.Kids, static_cast<size_t>(lv.Count));
      if (static_cast<size_t>(lv.Next) >= kids.size()) {
        FinishUpward(list, u, top);
        PopLevel();
        continue;
      }
      const int32_t child = kids[static_cast<size_t>(lv.Next++)];
      int32_t k = -1;
      if (IsElement(child) && lv.NextElement < lv.Count && Kid(lv, lv.NextElement) == child) k = lv.NextElement++;
      if (!nodes_.IsValid(child) || !nodes_.MarkVisited(child, mark) || --budget < 0) continue;
      if (k >= 0 && u.Answer[static_cast<size_t>(child)] != 0) continue;  // answered with all below it before
      if (WorthEntering(child)) PushChildLevel(k, child);
    }
    runFirst_ = savedFirst;
    runEnd_ = savedEnd;
    inHas_ = savedInHas;
  }

  // A level whose children's subtrees are done: the chains through its children, their answers as anchors, and
  // what its parent hands up.
  void FinishUpward(int32_t list, Upward& u, size_t at) {
    const int32_t count = levels_[at].Count;
    const auto flag = [&](int32_t node, size_t slot) -> uint8_t& {
      return u.Flags[static_cast<size_t>(node) * u.Slots + slot];
    };
    std::vector<uint8_t>& found = upwardFound_;
    found.assign(static_cast<size_t>(count), 0);
    size_t base = 0;
    for (int32_t c : p_.Lists[static_cast<size_t>(list)].Complexes) {
      const std::vector<Compound>& compounds = p_.Complexes[static_cast<size_t>(c)].Compounds;
      const size_t n = compounds.size();
      for (size_t i = n - 1; i >= 1; --i) {
        const size_t slot = base + i - 1;
        const bool last = i + 1 == n;
        const Combinator next = last ? Combinator::Descendant : compounds[i + 1].Before;
        bool later = false;  // a later sibling matches the next compound
        for (int32_t k = count - 1; k >= 0; --k) {
          const int32_t kid = Kid(levels_[at], k);
          bool rest = last;
          if (!last) {
            switch (next) {
              case Combinator::Descendant: rest = flag(kid, slot + 1) & kBelow; break;
              case Combinator::Child: rest = flag(kid, slot + 1) & kChildMatched; break;
              case Combinator::NextSibling:
                rest = k + 1 < count && (flag(Kid(levels_[at], k + 1), slot + 1) & kMatched);
                break;
              case Combinator::SubsequentSibling:
                rest = later;
                if (flag(kid, slot + 1) & kMatched) later = true;
                break;
            }
          }
          if (rest && CompoundMatches(compounds[i], at, k)) flag(kid, slot) |= kMatched;
        }
      }
      bool later = false;
      for (int32_t k = count - 1; k >= 0; --k) {
        const int32_t kid = Kid(levels_[at], k);
        switch (compounds[1].Before) {
          case Combinator::Descendant:
            if (flag(kid, base) & kBelow) found[static_cast<size_t>(k)] = 1;
            break;
          case Combinator::Child:
            if (flag(kid, base) & kChildMatched) found[static_cast<size_t>(k)] = 1;
            break;
          case Combinator::NextSibling:
            if (k + 1 < count && (flag(Kid(levels_[at], k + 1), base) & kMatched)) found[static_cast<size_t>(k)] = 1;
            break;
          case Combinator::SubsequentSibling:
            if (later) found[static_cast<size_t>(k)] = 1;
            if (flag(kid, base) & kMatched) later = true;
            break;
        }
      }
      base += n - 1;
    }
    for (int32_t k = 0; k < count; ++k)
      u.Answer[static_cast<size_t>(Kid(levels_[at], k))] = found[static_cast<size_t>(k)] ? 2 : 1;
    // The parent: a child that matches is below it and a child of it; what is below a child is below it. Children
    // that are no element pass up what is below them, as they stand between elements.
    const int32_t parent = levels_[at].Parent;
    if (!nodes_.IsValid(parent)) return;
    for (int32_t child : nodes_[parent].Children()) {
      if (!nodes_.IsValid(child)) continue;
      for (size_t slot = 0; slot < u.Slots; ++slot) {
        const uint8_t f = flag(child, slot);
        if (f & kMatched) flag(parent, slot) |= kBelow | kChildMatched;
        else if (f & kBelow) flag(parent, slot) |= kBelow;
      }
    }
  }

  // Walks the levels from the one at `bottom` up in document order, taking each node once (by `mark`) and at
  // most as many as the table holds: a level is left when its children are read or `done(level, atBottom)`
  // says so; `visit(level, child, k)` is asked for each element child (k its place among the level's elements)
  // and ends the walk by returning true; `enter(child)` says whether to go below a child. Returns whether a
  // visit ended it.
  template <typename Done, typename Visit, typename Enter>
  bool WalkLevels(size_t bottom, uint32_t mark, Done&& done, Visit&& visit, Enter&& enter) {
    int64_t budget = static_cast<int64_t>(nodes_.ElementCount()) + 1;
    while (levels_.size() > bottom) {
      Level& l = levels_.back();
      const std::span<const int32_t> kids = nodes_[l.Parent].Children();
      if (static_cast<size_t>(l.Next) >= kids.size() || done(l, levels_.size() == bottom + 1)) {
        PopLevel();
        continue;
      }
      const int32_t child = kids[static_cast<size_t>(l.Next++)];
      int32_t k = -1;
      if (IsElement(child) && l.NextElement < l.Count && Kid(l, l.NextElement) == child) k = l.NextElement++;
      if (!nodes_.IsValid(child) || !nodes_.MarkVisited(child, mark) || --budget < 0) continue;
      if (k >= 0 && visit(l, child, k)) return true;
      if (enter(child)) PushChildLevel(k, child);
    }
    return false;
  }

  struct NameMemo {
    const char16_t* Text = nullptr;
    uint8_t Namespace = 0;
    bool Result = false;
  };
  const SelectorProgram& p_;
  const NodeTable& nodes_;
  std::vector<NameMemo> memos_;
  int32_t scope_;
  size_t w_;
  std::vector<uint64_t> final_;
  std::unordered_map<int32_t, size_t> countedSlot_;               // lists with an array per level
  std::unordered_map<int32_t, std::vector<uint8_t>> subtreeHas_;  // :has(X) of one compound, by element
  std::unordered_map<int32_t, Upward> upward_;                    // :has() answered from below, by list
  std::vector<uint8_t> upwardFound_;
  std::vector<Level> levels_;
  std::vector<int32_t> kids_;
  std::vector<uint64_t> words_;
  std::vector<int32_t> ints_;
  int32_t runFirst_ = 0, runEnd_ = 0;
  int32_t anchor_ = -1;
  int32_t regionEnd_ = 0;             // a sibling region's end among the children of its bottom level
  std::vector<int32_t> ownerMemo_;    // SelectAbove by node and state; -2: not known yet
  std::vector<int8_t> disabledMemo_;  // DisabledAbove by node; -1: not known yet
  std::vector<size_t> optionChain_;
  std::unordered_map<int32_t, int32_t> chosen_;  // Chosen by select
  int32_t defaultLanguageOf_ = -1;               // the document DefaultLanguage last looked at
  std::u16string_view defaultLanguage_;          // and what it found
  bool inHas_ = false;
  bool searchOnly_ = false;  // every :has() by the search below or after the element (HasWay::Search)
};

}  // namespace

bool Matches(const internal::SelectorProgram& program, const NodeTable& nodes, int32_t node, int32_t scope) {
  return Engine(program, nodes, scope).Matches(node);
}

void SelectAll(const internal::SelectorProgram& program, const NodeTable& nodes, int32_t scope,
               std::vector<int32_t>& out, size_t limit, HasWay way) {
  Engine(program, nodes, scope, way).SelectAll(out, limit);
}

int32_t Closest(const internal::SelectorProgram& program, const NodeTable& nodes, int32_t node) {
  return Engine(program, nodes, node).Closest(node);
}

}  // namespace brindle::select
