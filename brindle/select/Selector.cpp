// Compiling selector text: a parser over the text's UTF-16 units that builds the program the matcher reads.
// Nested lists are parsed through one level of call per nesting, which is capped, so no text makes it deep.

#include <brindle/object/Error.h>
#include <brindle/object/OutOfMemory.h>
#include <brindle/select/Program.h>
#include <brindle/select/Selector.h>

#include <algorithm>
#include <string>

namespace brindle {

namespace {

using internal::AttributeOperator;
using internal::Combinator;
using internal::ComplexSelector;
using internal::Compound;
using internal::NamespaceRule;
using internal::SelectorList;
using internal::SelectorProgram;
using internal::SimpleKind;
using internal::SimpleSelector;
using internal::ValueCase;

// The deepest nesting ParseList accepts: the top list is at depth 0 and each :is(), :not(), :has()
// or "of S" list is one deeper, so depth 32 still parses and depth 33 is refused.
constexpr int kDeepestNesting = 32;

bool IsSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f'; }
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool IsHex(char16_t c) { return IsDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }
// Any unit from 0x80 up counts, surrogate halves included, so non-ASCII names pass unit by unit
// without being decoded.
bool IsNameStart(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_' || c >= 0x80; }
bool IsNameChar(char16_t c) { return IsNameStart(c) || IsDigit(c) || c == u'-'; }
// ASCII only: 'N' becomes 'n' and every other unit is returned unchanged, so names compared after
// LowerAscii ignore case only for A to Z.
char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }
std::u16string LowerAscii(std::u16string s) {
  for (char16_t& c : s) c = Lower(c);
  return s;
}

// Fields not set here keep their defaults: List stays -1, and Slot stays 0 until Run numbers every
// simple selector.
SimpleSelector Simple(SimpleKind kind, std::u16string name = {}, int32_t a = 0, int32_t b = 0) {
  SimpleSelector s;
  s.Kind = kind;
  s.Name = std::move(name);
  s.A = a;
  s.B = b;
  return s;
}

// Reads `s_` from position `i_` and appends complexes and lists to the program as it goes; the
// viewed text must outlive the parser.
class Parser {
 public:
  Parser(std::u16string_view text, SelectorProgram& program) : s_(text), p_(program) {}

  // Bits and slots are numbered only after the whole text is parsed, so complexes dropped by a
  // forgiving list leave no gaps. For example, complexes of 2 and 3 compounds get FirstBit 0 and
  // 2, making Bits 5 and Words 1.
  void Run() {
    p_.Top = ParseList(false, 0);
    SkipSpace();
    if (i_ < s_.size()) Fail(u"',' or the end of the selector");
    p_.Bits = 0;
    for (ComplexSelector& c : p_.Complexes) {
      c.FirstBit = p_.Bits;
      p_.Bits += static_cast<int32_t>(c.Compounds.size());
      for (Compound& compound : c.Compounds)
        for (SimpleSelector& simple : compound.Simples) simple.Slot = p_.Simples++;
    }
    // Rounds up to whole 64-bit words: 64 bits need 1 word, 65 need 2, and 0 bits need none.
    p_.Words = (p_.Bits + 63) / 64;
  }

 private:
  // Reports the 1-based position of `i_`; callers that rewind `i_` first make the message point at
  // the start of the offending name or item.
  [[noreturn]] void Fail(std::u16string_view expected) const {
    std::u16string message = u"Selector: at ";
    for (char c : std::to_string(i_ + 1)) message += static_cast<char16_t>(c);
    message += u", expected ";
    message += expected;
    Raise(ErrorNumber::InvalidCall, message);
  }
  // Unlike Fail, names a construct the text may spell correctly but the engine declines, with the
  // same 1-based position.
  [[noreturn]] void Refuse(std::u16string_view what) const {
    std::u16string message = u"Selector: at ";
    for (char c : std::to_string(i_ + 1)) message += static_cast<char16_t>(c);
    message += u", ";
    message += what;
    Raise(ErrorNumber::InvalidCall, message);
  }

  // Past the end this yields 0, so one- and two-unit lookahead needs no bounds checks.
  char16_t Peek(size_t ahead = 0) const { return i_ + ahead < s_.size() ? s_[i_ + ahead] : 0; }
  bool AtEnd() const { return i_ >= s_.size(); }

  // Skips a comment at the current place; true when there was one.
  bool SkipComment() {
    // An unclosed comment runs to the end of the text.
    if (Peek() != u'/' || Peek(1) != u'*') return false;
    const size_t end = s_.find(u"*/", i_ + 2);
    i_ = end == std::u16string_view::npos ? s_.size() : end + 2;
    return true;
  }
  // Skips white space and comments; true when there was white space.
  bool SkipSpace() {
    bool space = false;
    while (!AtEnd()) {
      if (IsSpace(s_[i_])) {
        space = true;
        ++i_;
      } else if (!SkipComment()) {
        break;
      }
    }
    return space;
  }

  // A backslash starts an escape unless it is the last unit or is followed by a line feed.
  bool ValidEscape(size_t at) const { return at + 1 < s_.size() && s_[at] == u'\\' && s_[at + 1] != u'\n'; }
  // For example, "-a" and "--" start names while "-1" does not; a backslash that is the last unit
  // also starts one, and it reads as U+FFFD.
  bool StartsName(size_t at) const {
    if (at >= s_.size()) return false;
    const char16_t c = s_[at];
    if (IsNameStart(c)) return true;
    if (c == u'\\') return ValidEscape(at) || at + 1 == s_.size();
    if (c == u'-') {
      if (at + 1 >= s_.size()) return false;
      const char16_t d = s_[at + 1];
      return IsNameStart(d) || d == u'-' || ValidEscape(at + 1);
    }
    return false;
  }

  // After a backslash: the escaped character.
  void ConsumeEscape(std::u16string& out) {
    // A backslash at the very end yields U+FFFD.
    if (AtEnd()) {
      out += u'\uFFFD';
      return;
    }
    // A non-hex unit after the backslash stands for itself, so "\." yields a literal dot.
    if (!IsHex(s_[i_])) {
      out += s_[i_++];
      return;
    }
    // Up to six hex digits are read, then one white space unit (CR LF counted as one) is
    // swallowed, so "\41 B" yields "AB".
    uint32_t v = 0;
    for (int n = 0; n < 6 && !AtEnd() && IsHex(s_[i_]); ++n, ++i_) {
      const char16_t c = s_[i_];
      v = v * 16 + (IsDigit(c) ? c - u'0' : Lower(c) - u'a' + 10);
    }
    if (!AtEnd() && IsSpace(s_[i_])) {
      if (s_[i_] == u'\r' && Peek(1) == u'\n') ++i_;
      ++i_;
    }
    // Zero, surrogate code points and values above U+10FFFF all become U+FFFD.
    if (v == 0 || (v >= 0xD800 && v <= 0xDFFF) || v > 0x10FFFF) v = 0xFFFD;
    // Code points above the BMP are stored as a surrogate pair: 0x1F600 leaves 0xF600, giving
    // 0xD83D then 0xDE00.
    if (v >= 0x10000) {
      v -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (v >> 10));
      out += static_cast<char16_t>(0xDC00 + (v & 0x3FF));
    } else {
      out += static_cast<char16_t>(v);
    }
  }

  // A name's characters from the current place (the caller checked where a name must start).
  std::u16string ConsumeNameChars() {
    std::u16string out;
    while (!AtEnd()) {
      const char16_t c = s_[i_];
      if (IsNameChar(c)) {
        out += c;
        ++i_;
      } else if (c == u'\\' && (ValidEscape(i_) || i_ + 1 == s_.size())) {
        ++i_;
        ConsumeEscape(out);
      } else {
        break;
      }
    }
    return out;
  }
  std::u16string Identifier(std::u16string_view what) {
    if (!StartsName(i_)) Fail(what);
    return ConsumeNameChars();
  }

  // The caller has checked that `s_[i_]` is a quote. A string cut off by the end of the text
  // returns what was read, a raw line break fails, and a backslash before a line break is a
  // continuation that adds nothing.
  std::u16string QuotedString() {
    const char16_t quote = s_[i_++];
    std::u16string out;
    while (true) {
      if (AtEnd()) return out;
      const char16_t c = s_[i_];
      if (c == quote) {
        ++i_;
        return out;
      }
      if (c == u'\n' || c == u'\r' || c == u'\f') Fail(u"the string's closing quote before the line break");
      ++i_;
      if (c != u'\\') {
        out += c;
      } else if (AtEnd()) {
        return out;
      } else if (s_[i_] == u'\n' || s_[i_] == u'\f') {
        ++i_;
      } else if (s_[i_] == u'\r') {
        ++i_;
        if (Peek() == u'\n') ++i_;
      } else {
        ConsumeEscape(out);
      }
    }
  }

  void Expect(char16_t c, std::u16string_view what) {
    if (Peek() != c) Fail(what);
    ++i_;
  }
  // The end of a block: `c`, or the end of the text, which closes every block still open as it does in CSS.
  void Close(char16_t c, std::u16string_view what) {
    // At the end of the text nothing is checked, so an unclosed "[a" or ":is(a" still parses.
    if (!AtEnd()) Expect(c, what);
  }

  // After an item of a forgiving list that did not parse: moves to the ',' that ends it or the ')' that ends the
  // list (or the end of the text), passing over blocks, strings, comments and escapes as CSS reads them.
  void SkipItem() {
    // Acts as a stack of the closers still owed; a ',' or ')' ends the item only when it is empty.
    // In "1(2,3), b" the inner comma is passed, the ')' pops, and the scan stops at the following
    // comma.
    std::u16string open;  // the closers of the blocks entered
    while (!AtEnd()) {
      if (SkipComment()) continue;
      const char16_t c = s_[i_];
      if (c == u'\\') {
        // An escape skips its backslash and the next unit, so an escaped ')' or ',' never ends the
        // item.
        i_ = std::min(s_.size(), i_ + 2);
        continue;
      }
      if (c == u'"' || c == u'\'') {
        // A string ends at its own quote or at a line break, whichever comes first, with escaped
        // units skipped.
        for (++i_; !AtEnd() && s_[i_] != c && s_[i_] != u'\n' && s_[i_] != u'\r' && s_[i_] != u'\f'; ++i_)
          if (s_[i_] == u'\\' && i_ + 1 < s_.size()) ++i_;
        if (!AtEnd() && s_[i_] == c) ++i_;
        continue;
      }
      if (c == u'(' || c == u'[' || c == u'{') {
        open += c == u'(' ? u')' : c == u'[' ? u']' : u'}';
      } else if (!open.empty() && c == open.back()) {
        open.pop_back();
      } else if (open.empty() && (c == u')' || c == u',')) {
        return;
      }
      ++i_;
    }
  }

  // ---- lists, complex selectors, compounds ----

  // A selector list. A forgiving one (of :is() and :where()) drops the items that do not parse, with what they
  // added to the program, and keeps the others; it may end up empty, and then matches nothing.
  int32_t ParseList(bool relative, int depth, bool forgiving = false) {
    if (depth > kDeepestNesting) {
      // The flag makes every enclosing forgiving list rethrow instead of dropping the item, since
      // no amount of skipping makes the text shallower.
      tooDeep_ = true;  // a limit of the engine, which no list forgives
      Refuse(u"selectors are nested too deeply");
    }
    SelectorList list;
    list.Relative = relative;
    // Nested lists push their complexes before this list pushes its own, so the range from here to
    // the list's last complex covers both.
    list.FirstComplex = static_cast<int32_t>(p_.Complexes.size());
    while (true) {
      SkipSpace();
      ComplexSelector complex;
      if (!forgiving) {
        complex = ParseComplex(relative, depth);
      } else {
        // The state a failed item may have changed, saved so it can be rolled back.
        const size_t start = i_, complexes = p_.Complexes.size(), lists = p_.Lists.size();
        const bool inHas = inHas_;
        try {
          complex = ParseComplex(relative, depth);
        } catch (const Error&) {
          if (tooDeep_) throw;
          // Removes whatever the failed item appended; since bits and slots are numbered only in
          // Run, nothing else needs undoing.
          p_.Complexes.resize(complexes);
          p_.Lists.resize(lists);
          // A failure inside :has() leaves `inHas_` set, because ParsePseudo never reaches its
          // reset.
          inHas_ = inHas;
          i_ = start;
          SkipItem();
          // A failed item that ends at ')' or the end of the text ends the list, which may then be
          // empty.
          if (Peek() != u',') break;
          ++i_;
          continue;
        }
      }
      // Compounds[0] is the synthetic anchor and ParseComplex fails unless a compound follows it,
      // so Compounds[1] always exists here.
      if (relative) {
        if (complex.Compounds[1].Before == Combinator::NextSibling ||
            complex.Compounds[1].Before == Combinator::SubsequentSibling)
          list.SiblingRegion = true;
        // Traces each relative selector's reach. "> a > b" gives depth 2 and siblings 0, "+ a > b"
        // gives depth 1 and siblings 1, "~ a" gives siblings -1, and in "a ~ b" the '~' comes
        // after the descendant step, so only depth is unbounded.
        int32_t depth = 0, siblings = 0;
        bool below = false;
        for (size_t k = 1; k < complex.Compounds.size(); ++k) {
          switch (complex.Compounds[k].Before) {
            case Combinator::Descendant: depth = -1; break;
            case Combinator::Child:
              below = true;
              if (depth >= 0) ++depth;
              break;
            case Combinator::NextSibling:
              if (!below && siblings >= 0) ++siblings;
              break;
            case Combinator::SubsequentSibling:
              if (!below) siblings = -1;
              break;
          }
          if (complex.Compounds[k].Before == Combinator::Descendant) below = true;
        }
        // Across the list's items, any unbounded item makes the whole list unbounded; otherwise
        // the largest bound wins, so "> a, > b > c" gets depth 2.
        list.Depth = list.Depth < 0 || depth < 0 ? -1 : std::max(list.Depth, depth);
        list.Siblings = list.Siblings < 0 || siblings < 0 ? -1 : std::max(list.Siblings, siblings);
      }
      // Pushed only after every complex nested in it, which keeps the nested-before-use order the
      // matcher relies on.
      p_.Complexes.push_back(std::move(complex));
      list.Complexes.push_back(static_cast<int32_t>(p_.Complexes.size() - 1));
      SkipSpace();
      if (Peek() != u',') break;
      ++i_;
    }
    // A list is pushed after the lists nested in it, so its index is always greater than theirs.
    p_.Lists.push_back(std::move(list));
    return static_cast<int32_t>(p_.Lists.size() - 1);
  }

  static bool IsCombinator(char16_t c) { return c == u'>' || c == u'+' || c == u'~'; }
  // Called only after IsCombinator holds, so every other unit here is '~'.
  static Combinator CombinatorOf(char16_t c) {
    return c == u'>' ? Combinator::Child : c == u'+' ? Combinator::NextSibling : Combinator::SubsequentSibling;
  }

  ComplexSelector ParseComplex(bool relative, int depth) {
    ComplexSelector complex;
    Combinator next = Combinator::Descendant;
    // A relative selector starts with the anchor compound; with no leading combinator, as in
    // ":has(a)", the next compound is a descendant of it.
    if (relative) {
      complex.Anchored = true;
      Compound anchor;
      anchor.Simples.push_back(Simple(SimpleKind::Anchor));
      complex.Compounds.push_back(std::move(anchor));
      if (IsCombinator(Peek())) {
        next = CombinatorOf(s_[i_++]);
        SkipSpace();
      }
    }
    while (true) {
      Compound compound;
      compound.Before = next;
      // With no compound to parse, input such as "a >", "a,,b" or an empty "()" fails here.
      if (!ParseCompound(compound, depth)) Fail(u"a selector");
      complex.Compounds.push_back(std::move(compound));
      const bool space = SkipSpace();
      if (IsCombinator(Peek())) {
        next = CombinatorOf(s_[i_++]);
        SkipSpace();
        continue;
      }
      // ',', ')' and the end of the text are left for the caller to consume.
      if (AtEnd() || Peek() == u',' || Peek() == u')') return complex;
      // Two compounds need white space or a combinator between them: "a *" is a descendant step,
      // while "a*" fails here.
      if (!space) Fail(u"a combinator, ',' or the end of the selector");
      next = Combinator::Descendant;
    }
  }

  // A compound selector; false when none starts here.
  bool ParseCompound(Compound& compound, int depth) {
    bool any = false;
    // The type or universal selector, with an optional "*|" (any namespace) or "|" (none).
    if (Peek() == u'*' || StartsName(i_) || (Peek() == u'|' && Peek(1) != u'=')) {
      SimpleSelector type = Simple(SimpleKind::Type);
      std::u16string name;
      bool star = false, prefix = false;
      if (Peek() == u'*') {
        ++i_;
        star = true;
      } else if (Peek() != u'|') {
        name = ConsumeNameChars();
        prefix = true;
      }
      if (Peek() == u'|' && Peek(1) != u'=') {
        // Named prefixes such as "svg|rect" are refused; only "*|" and a bare "|" are accepted.
        if (prefix) Refuse(u"namespace prefixes are not declared here (only *| and | may be used)");
        ++i_;
        // A bare "*" without '|' keeps Space Unwritten and an empty Name.
        type.Space = star ? NamespaceRule::Any : NamespaceRule::None;
        if (Peek() == u'*') {
          ++i_;
        } else {
          name = Identifier(u"an element name or '*' after '|'");
        }
      }
      type.Name = std::move(name);
      compound.Simples.push_back(std::move(type));
      any = true;
    }
    while (!AtEnd()) {
      if (SkipComment()) continue;  // a comment between simple selectors separates nothing
      const char16_t c = s_[i_];
      if (c == u'#') {
        ++i_;
        if (!StartsName(i_)) Fail(u"a name after '#'");
        compound.Simples.push_back(Simple(SimpleKind::Id, ConsumeNameChars()));
      } else if (c == u'.') {
        ++i_;
        compound.Simples.push_back(Simple(SimpleKind::Class, Identifier(u"a name after '.'")));
      } else if (c == u'[') {
        ++i_;
        compound.Simples.push_back(ParseAttribute());
      } else if (c == u':') {
        ++i_;
        ParsePseudo(compound, depth);
      } else {
        break;
      }
      any = true;
    }
    // :has() costs the most, so it is tried last.
    std::stable_partition(compound.Simples.begin(), compound.Simples.end(),
                          [](const SimpleSelector& s) { return s.Kind != SimpleKind::Has; });
    // False only when nothing at all was parsed here, for example when the text is at ',', '>' or
    // ')'.
    return any;
  }

  SimpleSelector ParseAttribute() {
    SimpleSelector a = Simple(SimpleKind::Attribute);
    SkipSpace();
    // "*|" sets Any and a bare "|" sets None; a '|' starting "|=" is left for the operator.
    if (Peek() == u'*' && Peek(1) == u'|') {
      i_ += 2;
      a.Space = NamespaceRule::Any;
    } else if (Peek() == u'|' && Peek(1) != u'=') {
      ++i_;
      a.Space = NamespaceRule::None;
    }
    a.Name = Identifier(u"an attribute name after '['");
    // "ns|attr" is refused, just as named prefixes are for type selectors.
    if (Peek() == u'|' && Peek(1) != u'=')
      Refuse(u"namespace prefixes are not declared here (only *| and | may be used)");
    SkipSpace();
    if (AtEnd() || Peek() == u']') {
      // The position is at ']' or the end of the text, so this cannot fail and needs no message.
      Close(u']', {});
      return a;
    }
    const char16_t c = Peek();
    if (c == u'=') {
      a.Operator = AttributeOperator::Equals;
      ++i_;
    } else if ((c == u'~' || c == u'|' || c == u'^' || c == u'$' || c == u'*') && Peek(1) == u'=') {
      a.Operator = c == u'~'   ? AttributeOperator::Includes
                   : c == u'|' ? AttributeOperator::DashMatch
                   : c == u'^' ? AttributeOperator::Prefix
                   : c == u'$' ? AttributeOperator::Suffix
                               : AttributeOperator::Substring;
      i_ += 2;
    } else {
      Fail(u"']' or an operator (=, ~=, |=, ^=, $=, *=) after the attribute name");
    }
    SkipSpace();
    // The value must be quoted or a name: "[a=1]" fails, since a digit starts no name.
    if (Peek() == u'"' || Peek() == u'\'') {
      a.Value = QuotedString();
    } else if (StartsName(i_)) {
      a.Value = ConsumeNameChars();
    } else {
      Fail(u"a name or a quoted string as the attribute value");
    }
    SkipSpace();
    // The flag is compared case-insensitively, so "I" and "S" are accepted; on a bad flag the
    // position is rewound to report it.
    if (StartsName(i_)) {
      const size_t at = i_;
      const std::u16string flag = LowerAscii(ConsumeNameChars());
      if (flag != u"i" && flag != u"s") {
        i_ = at;
        Fail(u"']' or the flag i or s after the value");
      }
      a.Case = flag == u"i" ? ValueCase::Insensitive : ValueCase::Sensitive;
      SkipSpace();
    }
    Close(u']', u"']' to close the attribute selector");
    return a;
  }

  // An+B, then ')' or, where `of` is allowed, "of S)".
  void ParseNth(SimpleSelector& s, bool of, int depth) {
    SkipSpace();
    const size_t start = i_;
    // Matches `w` case-insensitively only as a whole word, so "odds" is not "odd"; `w` must be
    // given in lowercase.
    auto word = [&](std::u16string_view w) {
      if (s_.size() - i_ < w.size()) return false;
      for (size_t k = 0; k < w.size(); ++k)
        if (Lower(s_[i_ + k]) != w[k]) return false;
      if (i_ + w.size() < s_.size() && IsNameChar(s_[i_ + w.size()])) return false;
      i_ += w.size();
      return true;
    };
    auto number = [&](int32_t& out) {
      if (!IsDigit(Peek())) return false;
      int64_t v = 0;
      while (IsDigit(Peek())) v = std::min<int64_t>(v * 10 + (s_[i_++] - u'0'), 1000000000);
      out = static_cast<int32_t>(v);
      return true;
    };
    // "odd" is 2n+1 and "even" is 2n+0.
    if (word(u"odd")) {
      s.A = 2;
      s.B = 1;
    } else if (word(u"even")) {
      s.A = 2;
      s.B = 0;
    } else {
      // Worked cases: "-n+3" gives A=-1 and B=3, "3" gives A=0 and B=3, "2n - 1" gives A=2 and
      // B=-1, while "+" with no digits and no 'n' fails.
      int32_t sign = 1;
      if (Peek() == u'+' || Peek() == u'-') sign = s_[i_++] == u'-' ? -1 : 1;
      int32_t digits = 0;
      const bool hasDigits = number(digits);
      if (Lower(Peek()) == u'n') {
        ++i_;
        s.A = sign * (hasDigits ? digits : 1);
        const size_t afterN = i_;
        SkipSpace();
        if (Peek() == u'+' || Peek() == u'-') {
          const int32_t bSign = s_[i_++] == u'-' ? -1 : 1;
          SkipSpace();
          int32_t b = 0;
          if (!number(b)) Fail(u"a number after the sign in An+B");
          s.B = bSign * b;
        } else {
          // With no sign after the n, the position is rewound past any spaces so that "of" or ')'
          // is read as usual.
          i_ = afterN;
        }
      } else if (hasDigits) {
        s.B = sign * digits;
      } else {
        i_ = start;
        Fail(u"An+B, odd or even");
      }
    }
    SkipSpace();
    if (of && word(u"of")) {
      // "of" must be followed by white space; its list is one level deeper and is marked Counted.
      if (!SkipSpace()) Fail(u"white space after 'of'");
      s.List = ParseList(false, depth + 1);
      p_.Lists[static_cast<size_t>(s.List)].Counted = true;
      SkipSpace();
    }
    Close(u')', of ? u"')' or 'of S' after An+B" : u"')' after An+B");
  }

  void ParsePseudo(Compound& compound, int depth) {
    // "::" begins a pseudo-element, which is refused rather than reported as an unknown name.
    if (Peek() == u':') Refuse(u"pseudo-elements select no element");
    const size_t nameAt = i_;
    const std::u16string name = LowerAscii(Identifier(u"a pseudo-class name after ':'"));
    SimpleSelector s;
    if (Peek() == u'(') {
      ++i_;
      // "matches" and "any" are read as :is(); only the :is() forms get a forgiving list, so one
      // bad item makes :not() fail as a whole.
      if (name == u"not" || name == u"is" || name == u"where" || name == u"matches" || name == u"any") {
        s.Kind = name == u"not" ? SimpleKind::Not : SimpleKind::Is;
        s.List = ParseList(false, depth + 1, s.Kind == SimpleKind::Is);
        SkipSpace();
        Close(u')', u"')' or ',' in the selector list");
      } else if (name == u"has") {
        // The position is rewound to the name so the message points at the inner ":has".
        if (inHas_) {
          i_ = nameAt;
          Refuse(u":has() may not be nested in :has()");
        }
        inHas_ = true;
        s.Kind = SimpleKind::Has;
        s.List = ParseList(true, depth + 1);
        inHas_ = false;
        SkipSpace();
        Close(u')', u"')' or ',' in the relative selector list");
      } else if (name == u"nth-child" || name == u"nth-last-child") {
        s.Kind = name == u"nth-child" ? SimpleKind::NthChild : SimpleKind::NthLastChild;
        ParseNth(s, true, depth);
      } else if (name == u"nth-of-type" || name == u"nth-last-of-type") {
        s.Kind = name == u"nth-of-type" ? SimpleKind::NthOfType : SimpleKind::NthLastOfType;
        p_.UsesTypePositions = true;
        ParseNth(s, false, depth);
      } else if (name == u"lang") {
        s.Kind = SimpleKind::Lang;
        SkipSpace();
        // The language may be quoted or given as a name.
        s.Name = Peek() == u'"' || Peek() == u'\'' ? QuotedString() : Identifier(u"a language after ':lang('");
        SkipSpace();
        Close(u')', u"')' after the language");
        p_.UsesLang = true;
      } else {
        i_ = nameAt;
        Fail(u"a known pseudo-class, not :" + name + u"()");
      }
      compound.Simples.push_back(std::move(s));
      return;
    }
    struct Plain {
      const char16_t* Name;
      SimpleKind Kind;
      int32_t A, B;
    };
    // The positional forms store An+B: first-child is A=0, B=1, meaning only position 1.
    static constexpr Plain kPlain[] = {
        {u"root", SimpleKind::Root, 0, 0},
        {u"empty", SimpleKind::Empty, 0, 0},
        {u"first-child", SimpleKind::NthChild, 0, 1},
        {u"last-child", SimpleKind::NthLastChild, 0, 1},
        {u"first-of-type", SimpleKind::NthOfType, 0, 1},
        {u"last-of-type", SimpleKind::NthLastOfType, 0, 1},
        {u"link", SimpleKind::Link, 0, 0},
        {u"any-link", SimpleKind::Link, 0, 0},
        {u"checked", SimpleKind::Checked, 0, 0},
        {u"disabled", SimpleKind::Disabled, 0, 0},
        {u"enabled", SimpleKind::Enabled, 0, 0},
        {u"required", SimpleKind::Required, 0, 0},
        {u"optional", SimpleKind::Optional, 0, 0},
        {u"read-only", SimpleKind::ReadOnly, 0, 0},
        {u"read-write", SimpleKind::ReadWrite, 0, 0},
        {u"placeholder-shown", SimpleKind::PlaceholderShown, 0, 0},
        {u"scope", SimpleKind::Scope, 0, 0},
        {u"visited", SimpleKind::Never, 0, 0},
        {u"hover", SimpleKind::Never, 0, 0},
        {u"active", SimpleKind::Never, 0, 0},
        {u"focus", SimpleKind::Never, 0, 0},
        {u"focus-within", SimpleKind::Never, 0, 0},
        {u"focus-visible", SimpleKind::Never, 0, 0},
        {u"target", SimpleKind::Never, 0, 0},
        {u"target-within", SimpleKind::Never, 0, 0},
    };
    for (const Plain& p : kPlain) {
      if (name != p.Name) continue;
      s.Kind = p.Kind;
      s.A = p.A;
      s.B = p.B;
      if (s.Kind == SimpleKind::NthOfType || s.Kind == SimpleKind::NthLastOfType) p_.UsesTypePositions = true;
      // :read-only and :read-write set UsesForms as well as :disabled and :enabled.
      if (s.Kind == SimpleKind::Disabled || s.Kind == SimpleKind::Enabled || s.Kind == SimpleKind::ReadOnly ||
          s.Kind == SimpleKind::ReadWrite)
        p_.UsesForms = true;
      compound.Simples.push_back(std::move(s));
      return;
    }
    // Matches only when both the first and the last position hold, so it is stored as two simple
    // selectors.
    if (name == u"only-child" || name == u"only-of-type") {  // first and last at once
      const bool ofType = name == u"only-of-type";
      if (ofType) p_.UsesTypePositions = true;
      compound.Simples.push_back(Simple(ofType ? SimpleKind::NthOfType : SimpleKind::NthChild, {}, 0, 1));
      compound.Simples.push_back(Simple(ofType ? SimpleKind::NthLastOfType : SimpleKind::NthLastChild, {}, 0, 1));
      return;
    }
    // Single-colon forms of the legacy pseudo-elements are refused just as "::" is.
    if (name == u"before" || name == u"after" || name == u"first-line" || name == u"first-letter") {
      i_ = nameAt;
      Refuse(u"pseudo-elements select no element");
    }
    i_ = nameAt;
    Fail(u"a known pseudo-class, not :" + name);
  }

  std::u16string_view s_;
  SelectorProgram& p_;
  size_t i_ = 0;
  bool inHas_ = false;
  // Never cleared once set, so every enclosing forgiving list rethrows the depth error.
  bool tooDeep_ = false;
};

}  // namespace

// The program is filled in full before it is moved into `program_`, so a parse error leaves
// `program_` unassigned.
Selector::Selector(std::u16string_view text) try {
  auto program = std::make_shared<SelectorProgram>();
  program->Text = std::u16string(text);
  Parser(text, *program).Run();
  program_ = std::move(program);
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

const std::u16string& Selector::Text() const noexcept { return program_->Text; }

}  // namespace brindle
