#pragma once
// The HTML5 tokenizer: reads a whole input of UTF-16 units and hands its tokens to a sink, a class given as the
// template parameter so that each token costs a direct (usually inlined) call. The sink has these members:
//
//   void Characters(std::u16string_view text);  // a run of text, never empty; two in a row only where a CDATA
//                                               // section follows text (the text goes first, see below)
//   void StartTag(const TagToken& tag);          // may call the tokenizer's SetState, SetForeignContent...
//   void EndTag(const TagToken& tag);
//   void Comment(std::u16string_view text);
//   void Doctype(const DoctypeToken& doctype);
//   void EndOfFile();
//   void ParseError(ErrorCode code, uint32_t line, uint32_t column);  // only when ReportErrors(true)
//
// A token's text lives until the next token is made. Before "<![CDATA[" the pending text is handed over, so that the
// foreign-content flag the tokenizer then reads is the tree builder's answer after that text. The tokenizer runs in one
// pass and in time linear in its input: each state either takes a run of units in bulk (text, names, values, comments)
// or one unit; a CR, alone or before a LF, is read as a LF wherever it stands; a character reference looks ahead no
// further than the longest name of the table.

#include <brindle/html5/CharacterReferences.h>
#include <brindle/html5/Scan.h>
#include <brindle/html5/Tokens.h>
#include <brindle/text/NameIndex.h>
#include <brindle/text/TextConvert.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace brindle::html5 {

template <class Sink>
class Tokenizer {
 public:
  explicit Tokenizer(Sink& sink) : sink_(sink) {}
  Tokenizer(const Tokenizer&) = delete;
  Tokenizer& operator=(const Tokenizer&) = delete;

  /// The state the next unit is read in (the tree builder switches to Rcdata, Rawtext, ScriptData or Plaintext
  /// from its StartTag; a caller may start in any of those or in CdataSection).
  void SetState(State state) noexcept { state_ = state; }
  State GetState() const noexcept { return state_; }
  /// The name of the last start tag, which an end tag in RCDATA, RAWTEXT or script data must have to end it;
  /// a start tag the tokenizer emits sets it too when the sink switches to one of those states for it.
  void SetLastStartTag(std::u16string_view name) { lastStartTag_.assign(name); }
  /// Whether the adjusted current node of the tree is in a foreign namespace, which makes "<![CDATA[" open a
  /// CDATA section rather than a bogus comment.
  void SetForeignContent(bool foreign) noexcept { foreign_ = foreign; }
  /// Whether parse errors reach the sink; off, they cost one predictable branch each.
  void ReportErrors(bool on) noexcept { errors_ = on; }

  /// The line and column (1-based) of `at` when it is a unit of the input or of the text token being handed to
  /// the sink (the unit of the input it was read from, whatever the tokenizer rewrote: a CR or CR LF read as a LF,
  /// a NUL read as U+FFFD, a character reference), else of where the token last handed to the sink starts: the
  /// '<' of a tag, comment or doctype, the unit after the markup before a text, the end of the input for the end
  /// of file. The input's own problems found before that point reach the sink first, so that errors stay in the
  /// order of the input. Meant for the sink's own errors, with ReportErrors(true).
  void LocateToken(const char16_t* at, uint32_t& line, uint32_t& column) {
    // `at` may lie in a buffer of the token's own: std::less orders any two pointers.
    if (std::less<>()(at, b_) || !std::less<>()(at, e_)) at = InputOf(at);
    ReportStreamProblems(at);
    Locate(at, line, column);
  }

  /// Reads the whole input and ends with EndOfFile. The input must stay alive and unchanged until then.
  void Run(std::u16string_view input);
  /// Reads UTF-8 bytes (converted first; bytes that are no UTF-8 stand for themselves).
  void RunUtf8(std::string_view bytes) {
    converted_ = BytesToText(bytes);
    Run(converted_);
  }

 private:
  static bool IsAlpha(char16_t c) noexcept { return static_cast<char16_t>((c | 0x20) - u'a') < 26u; }
  static bool IsDigit(char16_t c) noexcept { return static_cast<char16_t>(c - u'0') < 10u; }
  static bool IsAlnum(char16_t c) noexcept { return IsAlpha(c) || IsDigit(c); }
  // White space as the tokenizer sees it: tab, LF, FF, space, and a CR (which stands for a LF).
  static bool IsSpace(char16_t c) noexcept { return c == u' ' || c == u'\n' || c == u'\t' || c == u'\f' || c == u'\r'; }

  bool AtEnd() const noexcept { return p_ == e_; }
  // Reads the next unit; a CR, with the LF after it if any, is one LF.
  char16_t Take() noexcept {
    cur_ = p_;
    char16_t c = *p_++;
    if (c == u'\r') {
      if (p_ != e_ && *p_ == u'\n') ++p_;
      c = u'\n';
    }
    return c;
  }
  void Reconsume() noexcept { p_ = cur_; }
  void SkipSpace() noexcept {
    while (p_ != e_ && IsSpace(*p_)) ++p_;
  }
  // Appends the unit Take read last, as it reads (a CR as a LF).
  void AppendCurrent(TokenText& text) {
    if (*cur_ != u'\r') {
      text.AppendInput(cur_, 1);
    } else if (p_ - cur_ == 2) {
      text.AppendInput(cur_ + 1, 1);
    } else {
      text.AppendUnit(u'\n');
    }
  }
  void EmitInput(const char16_t* from, const char16_t* to) {
    TextFrom(from);
    text_.AppendInput(from, static_cast<size_t>(to - from));
  }
  // Appends the unit Take read last to the text token, as it reads.
  void AppendCurrentText() {
    TextFrom(*cur_ == u'\r' && p_ - cur_ == 2 ? cur_ + 1 : cur_);
    AppendCurrent(text_);
  }
  // Appends U+FFFD for the unit Take read last (a NUL) to the text token.
  void AppendReplacementText() {
    TextFrom(cur_);
    text_.AppendUnit(0xFFFD);
  }
  // Notes that the units appended next to the text token come from `at` on, while errors are reported: a text
  // that is a buffer of its own (a CR read as a LF, a NUL as U+FFFD, a reference decoded) still places the sink's
  // errors inside it at their units of the input. An entry is made only where the units stop following the input.
  void TextFrom(const char16_t* at) {
    if (!errors_) [[likely]]
      return;
    const size_t offset = text_.View().size();
    if (!textSources_.empty() && textSources_.back().at + (offset - textSources_.back().offset) == at) return;
    textSources_.push_back({offset, at});
  }
  // The unit of the input that the unit `at` of the text token came from; where the last token starts when `at`
  // is not in the text token.
  const char16_t* InputOf(const char16_t* at) const noexcept {
    const std::u16string_view text = text_.View();
    const std::less<> less;
    if (textSources_.empty() || less(at, text.data()) || !less(at, text.data() + text.size())) return tokenAt_;
    const size_t offset = static_cast<size_t>(at - text.data());
    auto source = std::upper_bound(textSources_.begin(), textSources_.end(), offset,
                                   [](size_t o, const TextSource& t) { return o < t.offset; });
    if (source == textSources_.begin()) return tokenAt_;
    --source;
    const size_t ahead = offset - source->offset;
    return static_cast<size_t>(e_ - source->at) > ahead ? source->at + ahead : tokenAt_;
  }

  void Error(ErrorCode code, const char16_t* at) {
    if (errors_) [[unlikely]]
      ReportError(code, at);
  }
  void ReportError(ErrorCode code, const char16_t* at);
  void ReportStreamProblems(const char16_t* upTo);
  void Locate(const char16_t* at, uint32_t& line, uint32_t& column);

  void FlushText() {
    if (!text_.Empty()) {
      tokenAt_ = textAt_;
      sink_.Characters(text_.View());
      text_.Clear();
    }
    textSources_.clear();
  }
  void EmitEof() {
    FlushText();
    tokenAt_ = e_;
    if (errors_) ReportStreamProblems(e_);
    sink_.EndOfFile();
  }

  void NewTag(bool end) {
    tag_.name_.Clear();
    tag_.count_ = 0;
    tag_.end_ = end;
    tag_.selfClosing_ = false;
    attributeOpen_ = false;
    if (names_.Count() != 0) names_.Clear();
  }
  TagToken::Attribute& CurrentAttribute() noexcept { return tag_.attributes_[tag_.count_]; }
  void NewAttribute() {
    CommitAttribute();
    if (tag_.attributes_.size() == tag_.count_) tag_.attributes_.emplace_back();
    TagToken::Attribute& a = tag_.attributes_[tag_.count_];
    a.name.Clear();
    a.value.Clear();
    attributeOpen_ = true;
    attributeDropped_ = false;
  }
  void CommitAttribute() noexcept {
    if (!attributeOpen_) return;
    attributeOpen_ = false;
    if (!attributeDropped_) ++tag_.count_;
  }
  // Once its name is complete, an attribute whose name the tag already has is dropped (its value is still read).
  // `at` is the unit that ended the name.
  void EndAttributeName(const char16_t* at) {
    if (IsDuplicate(CurrentAttribute().name.View())) {
      attributeDropped_ = true;
      Error(ErrorCode::DuplicateAttribute, at);
    }
  }
  bool IsDuplicate(std::u16string_view name);
  void EmitTag() {
    FlushText();
    CommitAttribute();
    tokenAt_ = mark_;
    textAt_ = p_;
    if (!tag_.end_) {
      sink_.StartTag(tag_);
      // Only the text states read the last start tag's name, and they start only when the sink switches to one
      // for the tag just emitted: the name is kept then rather than on every start tag.
      if (state_ == State::Rcdata || state_ == State::Rawtext || state_ == State::ScriptData)
        lastStartTag_.assign(tag_.name_.View());
      return;
    }
    if (tag_.count_ != 0) Error(ErrorCode::EndTagWithAttributes, cur_);
    if (tag_.selfClosing_) Error(ErrorCode::EndTagWithTrailingSolidus, cur_);
    sink_.EndTag(tag_);
  }
  bool IsAppropriateEndTag() const noexcept {
    return !lastStartTag_.empty() && tag_.name_.View() == std::u16string_view(lastStartTag_);
  }
  // Whether the letters from temp_ to p_ spell "script" in any case.
  bool TempIsScript() const noexcept {
    static constexpr char16_t kScript[] = u"script";
    if (p_ - temp_ != 6) return false;
    for (int i = 0; i < 6; ++i) {
      if ((temp_[i] | 0x20) != kScript[i]) return false;
    }
    return true;
  }
  void EmitComment() {
    FlushText();
    tokenAt_ = mark_;
    textAt_ = p_;
    sink_.Comment(comment_.View());
  }
  void NewDoctype() {
    doctype_.name_.Clear();
    doctype_.publicId_.Clear();
    doctype_.systemId_.Clear();
    doctype_.hasName_ = doctype_.hasPublic_ = doctype_.hasSystem_ = doctype_.forceQuirks_ = false;
  }
  void EmitDoctype() {
    FlushText();
    tokenAt_ = mark_;
    textAt_ = p_;
    sink_.Doctype(doctype_);
  }
  void EofInDoctype() {
    Error(ErrorCode::EofInDoctype, e_);
    doctype_.forceQuirks_ = true;
    EmitDoctype();
    EmitEof();
  }
  bool MatchesIgnoringCase(const char* word, size_t n) const noexcept {
    if (static_cast<size_t>(e_ - p_) < n) return false;
    for (size_t i = 0; i < n; ++i) {
      if ((p_[i] | 0x20) != word[i]) return false;
    }
    return true;
  }

  void CharacterReference(bool inAttribute);
  // The states that look for an end tag inside RCDATA, RAWTEXT and script data; `text` is the state to go back to
  // when what follows "</" is no appropriate end tag.
  void EndTagName(State text);
  // The text states: appends the run up to A, B, NUL or CR, then reads that unit and returns it (kEnd at the end
  // of the input); a CR is appended as a LF.
  static constexpr int kEnd = -1;
  template <char16_t A, char16_t B>
  int TextRun();

  Sink& sink_;
  State state_ = State::Data;
  bool foreign_ = false;
  bool errors_ = false;
  bool attributeOpen_ = false;
  bool attributeDropped_ = false;

  const char16_t* b_ = nullptr;        // the input
  const char16_t* e_ = nullptr;        // its end
  const char16_t* p_ = nullptr;        // the next unit to read
  const char16_t* cur_ = nullptr;      // the unit Take read last
  const char16_t* mark_ = nullptr;     // the '<' that opened the markup being read
  const char16_t* temp_ = nullptr;     // where the letters compared with "script" start
  const char16_t* tokenAt_ = nullptr;  // where the token last handed to the sink starts
  const char16_t* textAt_ = nullptr;   // where the text after the last markup starts

  TokenText text_;
  TokenText comment_;
  TagToken tag_;
  DoctypeToken doctype_;
  std::u16string lastStartTag_;
  std::u16string converted_;

  // The attribute names of a tag with many attributes.
  struct ExactNames {
    static uint32_t Hash(std::u16string_view s) noexcept {
      uint32_t h = 2166136261u;
      for (char16_t c : s) h = (h ^ c) * 16777619u;
      return h ^ (h >> 15);
    }
    static bool Equal(std::u16string_view a, std::u16string_view b) noexcept { return a == b; }
  };
  NameIndex<ExactNames> names_;

  // Units the input may not hold are reported when the tokenizer reaches them: the next one and its width.
  const char16_t* problem_ = nullptr;
  size_t problemWidth_ = 1;
  ErrorCode problemCode_ = ErrorCode::ControlCharacterInInputStream;
  // Where the units of the text token come from, while errors are reported (TextFrom): from each entry's offset in
  // the token on, its units follow the input from `at`.
  struct TextSource {
    size_t offset;
    const char16_t* at;
  };
  std::vector<TextSource> textSources_;
  // Where Locate last counted to: that position, its line and the start of that line.
  const char16_t* located_ = nullptr;
  const char16_t* lineStart_ = nullptr;
  uint32_t line_ = 1;
};

template <class Sink>
void Tokenizer<Sink>::ReportError(ErrorCode code, const char16_t* at) {
  ReportStreamProblems(at == e_ ? e_ : at + 1);
  uint32_t line, column;
  Locate(at, line, column);
  sink_.ParseError(code, line, column);
}

template <class Sink>
void Tokenizer<Sink>::ReportStreamProblems(const char16_t* upTo) {
  if (problem_ == nullptr) problem_ = FindStreamProblem(b_, e_, problemCode_, problemWidth_);
  while (problem_ < upTo && problem_ != e_) {
    uint32_t line, column;
    Locate(problem_, line, column);
    sink_.ParseError(problemCode_, line, column);
    problem_ = FindStreamProblem(problem_ + problemWidth_, e_, problemCode_, problemWidth_);
  }
}

template <class Sink>
void Tokenizer<Sink>::Locate(const char16_t* at, uint32_t& line, uint32_t& column) {
  if (at < lineStart_) {
    // Errors come in the order of the input, up to the length of a tag: the sink reports a tag's errors at its '<'
    // after the tokenizer reported those inside it. Count back the line breaks between, then find the start of
    // the line of `at`.
    for (const char16_t* q = at; q < lineStart_; ++q) {
      if (*q == u'\n' || (*q == u'\r' && (q + 1 == e_ || q[1] != u'\n'))) --line_;
    }
    lineStart_ = at;
    while (lineStart_ > b_ && lineStart_[-1] != u'\n' && lineStart_[-1] != u'\r') --lineStart_;
    located_ = at;
  }
  for (const char16_t* q = std::max(located_, lineStart_); q < at; ++q) {
    if (*q == u'\n' || (*q == u'\r' && (q + 1 == e_ || q[1] != u'\n'))) {
      ++line_;
      lineStart_ = q + 1;
    }
  }
  if (at > located_) located_ = at;
  line = line_;
  column = static_cast<uint32_t>(at - lineStart_) + 1;
}

template <class Sink>
bool Tokenizer<Sink>::IsDuplicate(std::u16string_view name) {
  const size_t count = tag_.count_;
  if (count <= 16) {
    for (size_t i = 0; i < count; ++i) {
      if (tag_.attributes_[i].name.View() == name) return true;
    }
    return false;
  }
  // Many attributes: an index of their names keeps the check linear in the tag.
  const auto nameAt = [this](size_t i) { return tag_.attributes_[i].name.View(); };
  names_.Read(count, nameAt);
  return names_.Find(name, nameAt) >= 0;
}

template <class Sink>
void Tokenizer<Sink>::CharacterReference(bool inAttribute) {
  // p_ is past the '&'.
  TokenText& out = inAttribute ? CurrentAttribute().value : text_;
  const char16_t* const amp = p_ - 1;
  if (!inAttribute) TextFrom(amp);
  if (AtEnd()) {
    out.AppendInput(amp, 1);
    return;
  }
  if (*p_ == u'#') {
    const char16_t* q = p_ + 1;
    const bool hex = q != e_ && (*q | 0x20) == u'x';
    if (hex) ++q;
    const char16_t* const digits = q;
    // The code stops growing past U+10FFFF, so a long run of digits cannot overflow it.
    uint32_t code = 0;
    if (hex) {
      for (; q != e_; ++q) {
        const char16_t c = *q;
        uint32_t d;
        if (IsDigit(c)) {
          d = c - u'0';
        } else if (static_cast<char16_t>((c | 0x20) - u'a') < 6u) {
          d = static_cast<uint32_t>((c | 0x20) - u'a' + 10);
        } else {
          break;
        }
        code = std::min<uint32_t>(code * 16 + d, 0x110000);
      }
    } else {
      for (; q != e_ && IsDigit(*q); ++q) code = std::min<uint32_t>(code * 10 + (*q - u'0'), 0x110000);
    }
    if (q == digits) {
      Error(ErrorCode::AbsenceOfDigitsInNumericCharacterReference, q);
      out.AppendInput(amp, static_cast<size_t>(q - amp));
      p_ = q;
      return;
    }
    if (q != e_ && *q == u';') {
      ++q;
    } else {
      Error(ErrorCode::MissingSemicolonAfterCharacterReference, q);
    }
    if (code == 0) {
      Error(ErrorCode::NullCharacterReference, q);
    } else if (code > 0x10FFFF) {
      Error(ErrorCode::CharacterReferenceOutsideUnicodeRange, q);
    } else if (code >= 0xD800 && code <= 0xDFFF) {
      Error(ErrorCode::SurrogateCharacterReference, q);
    } else if ((code >= 0xFDD0 && code <= 0xFDEF) || (code & 0xFFFE) == 0xFFFE) {
      Error(ErrorCode::NoncharacterCharacterReference, q);
    } else if (code == 0x0D || (code < 0x20 && code != u'\t' && code != u'\n' && code != u'\f') ||
               (code >= 0x7F && code <= 0x9F)) {
      Error(ErrorCode::ControlCharacterReference, q);
    }
    code = NumericReferenceValue(code);
    if (code > 0xFFFF) {
      code -= 0x10000;
      const char16_t pair[2] = {static_cast<char16_t>(0xD800 + (code >> 10)),
                                static_cast<char16_t>(0xDC00 + (code & 0x3FF))};
      out.AppendUnits(pair, 2);
    } else {
      out.AppendUnit(static_cast<char16_t>(code));
    }
    p_ = q;
    return;
  }
  if (!IsAlnum(*p_)) {
    out.AppendInput(amp, 1);
    return;
  }
  size_t length;
  if (const NamedReference* ref = MatchNamedReference(p_, e_, length)) {
    const char16_t* const next = p_ + length;
    const bool semicolon = next[-1] == u';';
    // In an attribute, "&amp=" or "&ampx" stays as written: old pages put such text in URLs.
    if (!semicolon && inAttribute && next != e_ && (*next == u'=' || IsAlnum(*next))) {
      out.AppendInput(amp, static_cast<size_t>(next - amp));
      p_ = next;
      return;
    }
    if (!semicolon) Error(ErrorCode::MissingSemicolonAfterCharacterReference, next);
    out.AppendUnits(ref->units, ref->unitCount);
    p_ = next;
    return;
  }
  // No name matches: the '&' and the letters and digits after it stay as they are.
  const char16_t* q = p_;
  while (q != e_ && IsAlnum(*q)) ++q;
  out.AppendInput(amp, static_cast<size_t>(q - amp));
  if (q != e_ && *q == u';') Error(ErrorCode::UnknownNamedCharacterReference, q);
  p_ = q;
}

template <class Sink>
void Tokenizer<Sink>::EndTagName(State text) {
  const char16_t* q = p_;
  while (q != e_ && IsAlpha(*q)) ++q;
  tag_.name_.AppendLowered(p_, static_cast<size_t>(q - p_));
  p_ = q;
  if (!AtEnd() && IsAppropriateEndTag()) {
    const char16_t c = *p_;
    if (IsSpace(c)) {
      Take();
      state_ = State::BeforeAttributeName;
      return;
    }
    if (c == u'/') {
      Take();
      state_ = State::SelfClosingStartTag;
      return;
    }
    if (c == u'>') {
      Take();
      state_ = State::Data;
      EmitTag();
      return;
    }
  }
  // "</" and the letters read stay text.
  EmitInput(mark_, p_);
  state_ = text;
}

template <class Sink>
template <char16_t A, char16_t B>
int Tokenizer<Sink>::TextRun() {
  const char16_t* q = scan::FindAny<A, B, u'\r', u'\0'>(p_, e_);
  if (q != p_) {
    TextFrom(p_);
    text_.AppendInput(p_, static_cast<size_t>(q - p_));
    p_ = q;
  }
  if (q == e_) return kEnd;
  const char16_t c = Take();
  if (c == u'\n') AppendCurrentText();
  return c;
}

template <class Sink>
void Tokenizer<Sink>::Run(std::u16string_view input) {
  b_ = p_ = cur_ = mark_ = temp_ = tokenAt_ = textAt_ = input.data();
  e_ = b_ + input.size();
  text_.Clear();
  textSources_.clear();
  located_ = lineStart_ = b_;
  line_ = 1;
  problem_ = nullptr;
  constexpr char16_t kReplacement = 0xFFFD;

  for (;;) {
    switch (state_) {
      case State::Data: {
        const int c = TextRun<u'<', u'&'>();
        if (c == u'<') {
          mark_ = cur_;
          state_ = State::TagOpen;
        } else if (c == u'&') {
          CharacterReference(false);
        } else if (c == kEnd) {
          return EmitEof();
        } else if (c == u'\0') {
          Error(ErrorCode::UnexpectedNullCharacter, cur_);
          AppendCurrentText();
        }
        break;
      }
      case State::Rcdata: {
        const int c = TextRun<u'<', u'&'>();
        if (c == u'<') {
          mark_ = cur_;
          state_ = State::RcdataLessThanSign;
        } else if (c == u'&') {
          CharacterReference(false);
        } else if (c == kEnd) {
          return EmitEof();
        } else if (c == u'\0') {
          Error(ErrorCode::UnexpectedNullCharacter, cur_);
          AppendReplacementText();
        }
        break;
      }
      case State::Rawtext:
      case State::ScriptData: {
        const int c = TextRun<u'<', u'<'>();
        if (c == u'<') {
          mark_ = cur_;
          state_ = state_ == State::Rawtext ? State::RawtextLessThanSign : State::ScriptDataLessThanSign;
        } else if (c == kEnd) {
          return EmitEof();
        } else if (c == u'\0') {
          Error(ErrorCode::UnexpectedNullCharacter, cur_);
          AppendReplacementText();
        }
        break;
      }
      case State::Plaintext: {
        const int c = TextRun<u'\0', u'\0'>();
        if (c == kEnd) return EmitEof();
        if (c == u'\0') {
          Error(ErrorCode::UnexpectedNullCharacter, cur_);
          AppendReplacementText();
        }
        break;
      }

      case State::TagOpen: {
        if (AtEnd()) {
          Error(ErrorCode::EofBeforeTagName, e_);
          EmitInput(mark_, mark_ + 1);
          return EmitEof();
        }
        const char16_t c = Take();
        if (c == u'!') {
          state_ = State::MarkupDeclarationOpen;
        } else if (c == u'/') {
          state_ = State::EndTagOpen;
        } else if (IsAlpha(c)) {
          NewTag(false);
          Reconsume();
          state_ = State::TagName;
        } else if (c == u'?') {
          Error(ErrorCode::UnexpectedQuestionMarkInsteadOfTagName, cur_);
          comment_.Clear();
          Reconsume();
          state_ = State::BogusComment;
        } else {
          Error(ErrorCode::InvalidFirstCharacterOfTagName, cur_);
          EmitInput(mark_, mark_ + 1);
          Reconsume();
          state_ = State::Data;
        }
        break;
      }
      case State::EndTagOpen: {
        if (AtEnd()) {
          Error(ErrorCode::EofBeforeTagName, e_);
          EmitInput(mark_, mark_ + 2);
          return EmitEof();
        }
        const char16_t c = Take();
        if (IsAlpha(c)) {
          NewTag(true);
          Reconsume();
          state_ = State::TagName;
        } else if (c == u'>') {
          Error(ErrorCode::MissingEndTagName, cur_);
          state_ = State::Data;
        } else {
          Error(ErrorCode::InvalidFirstCharacterOfTagName, cur_);
          comment_.Clear();
          Reconsume();
          state_ = State::BogusComment;
        }
        break;
      }
      case State::TagName: {
        const char16_t* q = scan::FindNameEnd(p_, e_);
        if (q != p_) {
          tag_.name_.AppendLowered(p_, static_cast<size_t>(q - p_));
          p_ = q;
        }
        if (AtEnd()) {
          Error(ErrorCode::EofInTag, e_);
          return EmitEof();
        }
        const char16_t c = Take();
        if (IsSpace(c)) {
          state_ = State::BeforeAttributeName;
        } else if (c == u'/') {
          state_ = State::SelfClosingStartTag;
        } else if (c == u'>') {
          state_ = State::Data;
          EmitTag();
        } else if (c == u'\0') {
          Error(ErrorCode::UnexpectedNullCharacter, cur_);
          tag_.name_.AppendUnit(kReplacement);
        } else {
          AppendCurrent(tag_.name_);
        }
        break;
      }

      case State::RcdataLessThanSign:
      case State::RawtextLessThanSign: {
        const bool rcdata = state_ == State::RcdataLessThanSign;
        if (!AtEnd() && *p_ == u'/') {
          ++p_;
          state_ = rcdata ? State::RcdataEndTagOpen : State::RawtextEndTagOpen;
        } else {
          EmitInput(mark_, mark_ + 1);
          state_ = rcdata ? State::Rcdata : State::Rawtext;
        }
        break;
      }
      case State::RcdataEndTagOpen:
      case State::RawtextEndTagOpen:
      case State::ScriptDataEndTagOpen:
      case State::ScriptDataEscapedEndTagOpen: {
        const State s = state_;
        if (!AtEnd() && IsAlpha(*p_)) {
          NewTag(true);
          state_ = s == State::RcdataEndTagOpen       ? State::RcdataEndTagName
                   : s == State::RawtextEndTagOpen    ? State::RawtextEndTagName
                   : s == State::ScriptDataEndTagOpen ? State::ScriptDataEndTagName
                                                      : State::ScriptDataEscapedEndTagName;
        } else {
          EmitInput(mark_, mark_ + 2);
          state_ = s == State::RcdataEndTagOpen       ? State::Rcdata
                   : s == State::RawtextEndTagOpen    ? State::Rawtext
                   : s == State::ScriptDataEndTagOpen ? State::ScriptData
                                                      : State::ScriptDataEscaped;
        }
        break;
      }
      case State::RcdataEndTagName: EndTagName(State::Rcdata); break;
      case State::RawtextEndTagName: EndTagName(State::Rawtext); break;
      case State::ScriptDataEndTagName: EndTagName(State::ScriptData); break;
      case State::ScriptDataEscapedEndTagName: EndTagName(State::ScriptDataEscaped); break;

      case State::ScriptDataLessThanSign: {
        if (!AtEnd() && *p_ == u'/') {
          ++p_;
          state_ = State::ScriptDataEndTagOpen;
        } else if (!AtEnd() && *p_ == u'!') {
          ++p_;
          EmitInput(mark_, p_);
          state_ = State::ScriptDataEscapeStart;
        } else {
          EmitInput(mark_, mark_ + 1);
          state_ = State::ScriptData;
        }
        break;
      }
      case State::ScriptDataEscapeStart:
      case State::ScriptDataEscapeStartDash: {
        if (!AtEnd() && *p_ == u'-') {
          EmitInput(p_, p_ + 1);
          ++p_;
          state_ = state_ == State::ScriptDataEscapeStart ? State::ScriptDataEscapeStartDash
                                                          : State::ScriptDataEscapedDashDash;
        } else {
          state_ = State::ScriptData;
        }
        break;
      }
      case State::ScriptDataEscaped:
      case State::ScriptDataDoubleEscaped: {
        const bool twice = state_ == State::ScriptDataDoubleEscaped;
        const int c = TextRun<u'-', u'<'>();
        if (c == u'-') {
          AppendCurrentText();
          state_ = twice ? State::ScriptDataDoubleEscapedDash : State::ScriptDataEscapedDash;
        } else if (c == u'<') {
          if (twice) {
            AppendCurrentText();
            state_ = State::ScriptDataDoubleEscapedLessThanSign;
          } else {
            mark_ = cur_;
            state_ = State::ScriptDataEscapedLessThanSign;
          }
        } else if (c == kEnd) {
          Error(ErrorCode::EofInScriptHtmlCommentLikeText, e_);
          return EmitEof();
        } else if (c == u'\0') {
          Error(ErrorCode::UnexpectedNullCharacter, cur_);
          AppendReplacementText();
        }
        break;
      }
      case State::ScriptDataEscapedDash:
      case State::ScriptDataEscapedDashDash:
      case State::ScriptDataDoubleEscapedDash:
      case State::ScriptDataDoubleEscapedDashDash: {
        const bool twice =
            state_ == State::ScriptDataDoubleEscapedDash || state_ == State::ScriptDataDoubleEscapedDashDash;
        const bool dashDash =
            state_ == State::ScriptDataEscapedDashDash || state_ == State::ScriptDataDoubleEscapedDashDash;
        if (AtEnd()) {
          Error(ErrorCode::EofInScriptHtmlCommentLikeText, e_);
          return EmitEof();
        }
        const char16_t c = Take();
        const State escaped = twice ? State::ScriptDataDoubleEscaped : State::ScriptDataEscaped;
        if (c == u'-') {
          AppendCurrentText();
          state_ = twice ? State::ScriptDataDoubleEscapedDashDash : State::ScriptDataEscapedDashDash;
        } else if (c == u'<') {
          if (twice) {
            AppendCurrentText();
            state_ = State::ScriptDataDoubleEscapedLessThanSign;
          } else {
            mark_ = cur_;
            state_ = State::ScriptDataEscapedLessThanSign;
          }
        } else if (c == u'>' && dashDash) {
          AppendCurrentText();
          state_ = State::ScriptData;
        } else if (c == u'\0') {
          Error(ErrorCode::UnexpectedNullCharacter, cur_);
          AppendReplacementText();
          state_ = escaped;
        } else {
          AppendCurrentText();
          state_ = escaped;
        }
        break;
      }
      case State::ScriptDataEscapedLessThanSign: {
        if (!AtEnd() && *p_ == u'/') {
          ++p_;
          state_ = State::ScriptDataEscapedEndTagOpen;
        } else if (!AtEnd() && IsAlpha(*p_)) {
          EmitInput(mark_, mark_ + 1);
          temp_ = p_;
          state_ = State::ScriptDataDoubleEscapeStart;
        } else {
          EmitInput(mark_, mark_ + 1);
          state_ = State::ScriptDataEscaped;
        }
        break;
      }
      case State::ScriptDataDoubleEscapeStart:
      case State::ScriptDataDoubleEscapeEnd: {
        const bool start = state_ == State::ScriptDataDoubleEscapeStart;
        const char16_t* q = p_;
        while (q != e_ && IsAlpha(*q)) ++q;
        EmitInput(p_, q);
        p_ = q;
        const State inside = start ? State::ScriptDataEscaped : State::ScriptDataDoubleEscaped;
        const State outside = start ? State::ScriptDataDoubleEscaped : State::ScriptDataEscaped;
        if (!AtEnd() && (IsSpace(*p_) || *p_ == u'/' || *p_ == u'>')) {
          state_ = TempIsScript() ? outside : inside;
          Take();
          AppendCurrentText();
        } else {
          state_ = inside;
        }
        break;
      }
      case State::ScriptDataDoubleEscapedLessThanSign: {
        if (!AtEnd() && *p_ == u'/') {
          EmitInput(p_, p_ + 1);
          ++p_;
          temp_ = p_;
          state_ = State::ScriptDataDoubleEscapeEnd;
        } else {
          state_ = State::ScriptDataDoubleEscaped;
        }
        break;
      }

      case State::BeforeAttributeName: {
        SkipSpace();
        if (AtEnd() || *p_ == u'/' || *p_ == u'>') {
          state_ = State::AfterAttributeName;
          break;
        }
        NewAttribute();
        if (*p_ == u'=') {
          Take();
          Error(ErrorCode::UnexpectedEqualsSignBeforeAttributeName, cur_);
          CurrentAttribute().name.AppendInput(cur_, 1);
        }
        state_ = State::AttributeName;
        break;
      }
      case State::AttributeName: {
        TokenText& name = CurrentAttribute().name;
        const char16_t* q = scan::FindAttributeNameEnd(p_, e_);
        if (q != p_) {
          name.AppendLowered(p_, static_cast<size_t>(q - p_));
          p_ = q;
        }
        if (AtEnd() || IsSpace(*p_) || *p_ == u'/' || *p_ == u'>') {
          EndAttributeName(p_);
          state_ = State::AfterAttributeName;
          break;
        }
        const char16_t c = Take();
        if (c == u'=') {
          EndAttributeName(cur_);
          state_ = State::BeforeAttributeValue;
        } else if (c == u'\0') {
          Error(ErrorCode::UnexpectedNullCharacter, cur_);
          name.AppendUnit(kReplacement);
        } else {
          if (c == u'"' || c == u'\'' || c == u'<') Error(ErrorCode::UnexpectedCharacterInAttributeName, cur_);
          AppendCurrent(name);
        }
        break;
      }
      case State::AfterAttributeName: {
        SkipSpace();
        if (AtEnd()) {
          Error(ErrorCode::EofInTag, e_);
          return EmitEof();
        }
        const char16_t c = Take();
        if (c == u'/') {
          state_ = State::SelfClosingStartTag;
        } else if (c == u'=') {
          state_ = State::BeforeAttributeValue;
        } else if (c == u'>') {
          state_ = State::Data;
          EmitTag();
        } else {
          NewAttribute();
          Reconsume();
          state_ = State::AttributeName;
        }
        break;
      }
      case State::BeforeAttributeValue: {
        SkipSpace();
        if (!AtEnd() && *p_ == u'"') {
          ++p_;
          state_ = State::AttributeValueDoubleQuoted;
        } else if (!AtEnd() && *p_ == u'\'') {
          ++p_;
          state_ = State::AttributeValueSingleQuoted;
        } else if (!AtEnd() && *p_ == u'>') {
          Take();
          Error(ErrorCode::MissingAttributeValue, cur_);
          state_ = State::Data;
          EmitTag();
        } else {
          state_ = State::AttributeValueUnquoted;
        }
        break;
      }
      case State::AttributeValueDoubleQuoted:
      case State::AttributeValueSingleQuoted: {
        TokenText& value = CurrentAttribute().value;
        const bool dq = state_ == State::AttributeValueDoubleQuoted;
        const char16_t* q =
            dq ? scan::FindAny<u'"', u'&', u'\r', u'\0'>(p_, e_) : scan::FindAny<u'\'', u'&', u'\r', u'\0'>(p_, e_);
        if (q != p_) {
          value.AppendInput(p_, static_cast<size_t>(q - p_));
          p_ = q;
        }
        if (AtEnd()) {
          Error(ErrorCode::EofInTag, e_);
          return EmitEof();
        }
        const char16_t c = Take();
        if (c == u'&') {
          CharacterReference(true);
        } else if (c == u'\0') {
          Error(ErrorCode::UnexpectedNullCharacter, cur_);
          value.AppendUnit(kReplacement);
        } else if (c == u'\n') {
          AppendCurrent(value);
        } else {
          state_ = State::AfterAttributeValueQuoted;
        }
        break;
      }
      case State::AttributeValueUnquoted: {
        TokenText& value = CurrentAttribute().value;
        const char16_t* q = scan::FindUnquotedValueEnd(p_, e_);
        if (q != p_) {
          value.AppendInput(p_, static_cast<size_t>(q - p_));
          p_ = q;
        }
        if (AtEnd()) {
          Error(ErrorCode::EofInTag, e_);
          return EmitEof();
        }
        const char16_t c = Take();
        if (IsSpace(c)) {
          state_ = State::BeforeAttributeName;
        } else if (c == u'&') {
          CharacterReference(true);
        } else if (c == u'>') {
          state_ = State::Data;
          EmitTag();
        } else if (c == u'\0') {
          Error(ErrorCode::UnexpectedNullCharacter, cur_);
          value.AppendUnit(kReplacement);
        } else {
          if (c == u'"' || c == u'\'' || c == u'<' || c == u'=' || c == u'`') {
            Error(ErrorCode::UnexpectedCharacterInUnquotedAttributeValue, cur_);
          }
          AppendCurrent(value);
        }
        break;
      }
      case State::AfterAttributeValueQuoted: {
        if (AtEnd()) {
          Error(ErrorCode::EofInTag, e_);
          return EmitEof();
        }
        const char16_t c = Take();
        if (IsSpace(c)) {
          state_ = State::BeforeAttributeName;
        } else if (c == u'/') {
          state_ = State::SelfClosingStartTag;
        } else if (c == u'>') {
          state_ = State::Data;
          EmitTag();
        } else {
          Error(ErrorCode::MissingWhitespaceBetweenAttributes, cur_);
          Reconsume();
          state_ = State::BeforeAttributeName;
        }
        break;
      }
      case State::SelfClosingStartTag: {
        if (AtEnd()) {
          Error(ErrorCode::EofInTag, e_);
          return EmitEof();
        }
        const char16_t c = Take();
        if (c == u'>') {
          tag_.selfClosing_ = true;
          state_ = State::Data;
          EmitTag();
        } else {
          Error(ErrorCode::UnexpectedSolidusInTag, cur_);
          Reconsume();
          state_ = State::BeforeAttributeName;
        }
        break;
      }

      case State::BogusComment: {
        const char16_t* q = scan::FindAny<u'>', u'\r', u'\0', u'\0'>(p_, e_);
        if (q != p_) {
          comment_.AppendInput(p_, static_cast<size_t>(q - p_));
          p_ = q;
        }
        if (AtEnd()) {
          EmitComment();
          return EmitEof();
        }
        const char16_t c = Take();
        if (c == u'>') {
          state_ = State::Data;
          EmitComment();
        } else if (c == u'\0') {
          Error(ErrorCode::UnexpectedNullCharacter, cur_);
          comment_.AppendUnit(kReplacement);
        } else {
          AppendCurrent(comment_);
        }
        break;
      }
      case State::MarkupDeclarationOpen: {
        comment_.Clear();
        if (e_ - p_ >= 2 && p_[0] == u'-' && p_[1] == u'-') {
          p_ += 2;
          state_ = State::CommentStart;
        } else if (MatchesIgnoringCase("doctype", 7)) {
          p_ += 7;
          state_ = State::Doctype;
        } else if (e_ - p_ >= 7 && std::u16string_view(p_, 7) == u"[CDATA[") {
          p_ += 7;
          // The text before is the tree builder's before it answers: text can change the adjusted current node.
          FlushText();
          textAt_ = p_;
          if (foreign_) {
            state_ = State::CdataSection;
          } else {
            Error(ErrorCode::CdataInHtmlContent, p_ - 1);
            comment_.AppendInput(p_ - 7, 7);
            state_ = State::BogusComment;
          }
        } else {
          Error(ErrorCode::IncorrectlyOpenedComment, p_);
          state_ = State::BogusComment;
        }
        break;
      }
      case State::CommentStart: {
        if (!AtEnd() && *p_ == u'-') {
          ++p_;
          state_ = State::CommentStartDash;
        } else if (!AtEnd() && *p_ == u'>') {
          Take();
          Error(ErrorCode::AbruptClosingOfEmptyComment, cur_);
          state_ = State::Data;
          EmitComment();
        } else {
          state_ = State::Comment;
        }
        break;
      }
      case State::CommentStartDash: {
        if (AtEnd()) {
          Error(ErrorCode::EofInComment, e_);
          EmitComment();
          return EmitEof();
        }
        const char16_t c = Take();
        if (c == u'-') {
          state_ = State::CommentEnd;
        } else if (c == u'>') {
          Error(ErrorCode::AbruptClosingOfEmptyComment, cur_);
          state_ = State::Data;
          EmitComment();
        } else {
          comment_.AppendInput(cur_ - 1, 1);
          Reconsume();
          state_ = State::Comment;
        }
        break;
      }
      case State::Comment: {
        const char16_t* q = scan::FindAny<u'<', u'-', u'\r', u'\0'>(p_, e_);
        if (q != p_) {
          comment_.AppendInput(p_, static_cast<size_t>(q - p_));
          p_ = q;
        }
        if (AtEnd()) {
          Error(ErrorCode::EofInComment, e_);
          EmitComment();
          return EmitEof();
        }
        const char16_t c = Take();
        if (c == u'<') {
          AppendCurrent(comment_);
          state_ = State::CommentLessThanSign;
        } else if (c == u'-') {
          state_ = State::CommentEndDash;
        } else if (c == u'\0') {
          Error(ErrorCode::UnexpectedNullCharacter, cur_);
          comment_.AppendUnit(kReplacement);
        } else {
          AppendCurrent(comment_);
        }
        break;
      }
      case State::CommentLessThanSign: {
        if (!AtEnd() && *p_ == u'!') {
          comment_.AppendInput(p_, 1);
          ++p_;
          state_ = State::CommentLessThanSignBang;
        } else if (!AtEnd() && *p_ == u'<') {
          comment_.AppendInput(p_, 1);
          ++p_;
        } else {
          state_ = State::Comment;
        }
        break;
      }
      case State::CommentLessThanSignBang:
      case State::CommentLessThanSignBangDash: {
        const bool bang = state_ == State::CommentLessThanSignBang;
        if (!AtEnd() && *p_ == u'-') {
          ++p_;
          state_ = bang ? State::CommentLessThanSignBangDash : State::CommentLessThanSignBangDashDash;
        } else {
          state_ = bang ? State::Comment : State::CommentEndDash;
        }
        break;
      }
      case State::CommentLessThanSignBangDashDash: {
        if (!AtEnd() && *p_ != u'>') Error(ErrorCode::NestedComment, p_);
        state_ = State::CommentEnd;
        break;
      }
      case State::CommentEndDash: {
        if (AtEnd()) {
          Error(ErrorCode::EofInComment, e_);
          EmitComment();
          return EmitEof();
        }
        const char16_t c = Take();
        if (c == u'-') {
          state_ = State::CommentEnd;
        } else {
          comment_.AppendUnit(u'-');
          Reconsume();
          state_ = State::Comment;
        }
        break;
      }
      case State::CommentEnd: {
        if (AtEnd()) {
          Error(ErrorCode::EofInComment, e_);
          EmitComment();
          return EmitEof();
        }
        const char16_t c = Take();
        if (c == u'>') {
          state_ = State::Data;
          EmitComment();
        } else if (c == u'!') {
          state_ = State::CommentEndBang;
        } else if (c == u'-') {
          comment_.AppendUnit(u'-');
        } else {
          comment_.AppendUnits(u"--", 2);
          Reconsume();
          state_ = State::Comment;
        }
        break;
      }
      case State::CommentEndBang: {
        if (AtEnd()) {
          Error(ErrorCode::EofInComment, e_);
          EmitComment();
          return EmitEof();
        }
        const char16_t c = Take();
        if (c == u'>') {
          Error(ErrorCode::IncorrectlyClosedComment, cur_);
          state_ = State::Data;
          EmitComment();
        } else {
          comment_.AppendUnits(u"--!", 3);
          if (c == u'-') {
            state_ = State::CommentEndDash;
          } else {
            Reconsume();
            state_ = State::Comment;
          }
        }
        break;
      }

      case State::Doctype: {
        NewDoctype();
        if (AtEnd()) {
          EofInDoctype();
          return;
        }
        if (!IsSpace(*p_) && *p_ != u'>') Error(ErrorCode::MissingWhitespaceBeforeDoctypeName, p_);
        if (IsSpace(*p_)) Take();
        state_ = State::BeforeDoctypeName;
        break;
      }
      case State::BeforeDoctypeName: {
        SkipSpace();
        if (AtEnd()) {
          EofInDoctype();
          return;
        }
        if (*p_ == u'>') {
          Take();
          Error(ErrorCode::MissingDoctypeName, cur_);
          doctype_.forceQuirks_ = true;
          state_ = State::Data;
          EmitDoctype();
          break;
        }
        doctype_.hasName_ = true;
        state_ = State::DoctypeName;
        break;
      }
      case State::DoctypeName: {
        const char16_t* q = scan::FindNameEnd(p_, e_);
        if (q != p_) {
          doctype_.name_.AppendLowered(p_, static_cast<size_t>(q - p_));
          p_ = q;
        }
        if (AtEnd()) {
          EofInDoctype();
          return;
        }
        const char16_t c = Take();
        if (IsSpace(c)) {
          state_ = State::AfterDoctypeName;
        } else if (c == u'>') {
          state_ = State::Data;
          EmitDoctype();
        } else if (c == u'\0') {
          Error(ErrorCode::UnexpectedNullCharacter, cur_);
          doctype_.name_.AppendUnit(kReplacement);
        } else {
          AppendCurrent(doctype_.name_);
        }
        break;
      }
      case State::AfterDoctypeName: {
        SkipSpace();
        if (AtEnd()) {
          EofInDoctype();
          return;
        }
        if (*p_ == u'>') {
          ++p_;
          state_ = State::Data;
          EmitDoctype();
        } else if (MatchesIgnoringCase("public", 6)) {
          p_ += 6;
          state_ = State::AfterDoctypePublicKeyword;
        } else if (MatchesIgnoringCase("system", 6)) {
          p_ += 6;
          state_ = State::AfterDoctypeSystemKeyword;
        } else {
          Error(ErrorCode::InvalidCharacterSequenceAfterDoctypeName, p_);
          doctype_.forceQuirks_ = true;
          state_ = State::BogusDoctype;
        }
        break;
      }
      case State::AfterDoctypePublicKeyword:
      case State::BeforeDoctypePublicIdentifier:
      case State::AfterDoctypeSystemKeyword:
      case State::BeforeDoctypeSystemIdentifier: {
        const bool keyword = state_ == State::AfterDoctypePublicKeyword || state_ == State::AfterDoctypeSystemKeyword;
        const bool system =
            state_ == State::AfterDoctypeSystemKeyword || state_ == State::BeforeDoctypeSystemIdentifier;
        if (AtEnd()) {
          EofInDoctype();
          return;
        }
        if (IsSpace(*p_)) {
          SkipSpace();
          if (keyword) {
            state_ = system ? State::BeforeDoctypeSystemIdentifier : State::BeforeDoctypePublicIdentifier;
            break;
          }
          if (AtEnd()) {
            EofInDoctype();
            return;
          }
        }
        const char16_t c = Take();
        if (c == u'"' || c == u'\'') {
          if (keyword) {
            Error(system ? ErrorCode::MissingWhitespaceAfterDoctypeSystemKeyword
                         : ErrorCode::MissingWhitespaceAfterDoctypePublicKeyword,
                  cur_);
          }
          if (system) {
            doctype_.hasSystem_ = true;
            state_ =
                c == u'"' ? State::DoctypeSystemIdentifierDoubleQuoted : State::DoctypeSystemIdentifierSingleQuoted;
          } else {
            doctype_.hasPublic_ = true;
            state_ =
                c == u'"' ? State::DoctypePublicIdentifierDoubleQuoted : State::DoctypePublicIdentifierSingleQuoted;
          }
        } else if (c == u'>') {
          Error(system ? ErrorCode::MissingDoctypeSystemIdentifier : ErrorCode::MissingDoctypePublicIdentifier, cur_);
          doctype_.forceQuirks_ = true;
          state_ = State::Data;
          EmitDoctype();
        } else {
          Error(system ? ErrorCode::MissingQuoteBeforeDoctypeSystemIdentifier
                       : ErrorCode::MissingQuoteBeforeDoctypePublicIdentifier,
                cur_);
          doctype_.forceQuirks_ = true;
          Reconsume();
          state_ = State::BogusDoctype;
        }
        break;
      }
      case State::DoctypePublicIdentifierDoubleQuoted:
      case State::DoctypePublicIdentifierSingleQuoted:
      case State::DoctypeSystemIdentifierDoubleQuoted:
      case State::DoctypeSystemIdentifierSingleQuoted: {
        const bool system = state_ == State::DoctypeSystemIdentifierDoubleQuoted ||
                            state_ == State::DoctypeSystemIdentifierSingleQuoted;
        const bool dq = state_ == State::DoctypePublicIdentifierDoubleQuoted ||
                        state_ == State::DoctypeSystemIdentifierDoubleQuoted;
        TokenText& id = system ? doctype_.systemId_ : doctype_.publicId_;
        const char16_t* q =
            dq ? scan::FindAny<u'"', u'>', u'\r', u'\0'>(p_, e_) : scan::FindAny<u'\'', u'>', u'\r', u'\0'>(p_, e_);
        if (q != p_) {
          id.AppendInput(p_, static_cast<size_t>(q - p_));
          p_ = q;
        }
        if (AtEnd()) {
          EofInDoctype();
          return;
        }
        const char16_t c = Take();
        if (c == u'"' || c == u'\'') {
          state_ = system ? State::AfterDoctypeSystemIdentifier : State::AfterDoctypePublicIdentifier;
        } else if (c == u'>') {
          Error(system ? ErrorCode::AbruptDoctypeSystemIdentifier : ErrorCode::AbruptDoctypePublicIdentifier, cur_);
          doctype_.forceQuirks_ = true;
          state_ = State::Data;
          EmitDoctype();
        } else if (c == u'\0') {
          Error(ErrorCode::UnexpectedNullCharacter, cur_);
          id.AppendUnit(kReplacement);
        } else {
          AppendCurrent(id);
        }
        break;
      }
      case State::AfterDoctypePublicIdentifier:
      case State::BetweenDoctypePublicAndSystemIdentifiers: {
        const bool after = state_ == State::AfterDoctypePublicIdentifier;
        if (!AtEnd() && IsSpace(*p_)) {
          SkipSpace();
          if (after) {
            state_ = State::BetweenDoctypePublicAndSystemIdentifiers;
            break;
          }
        }
        if (AtEnd()) {
          EofInDoctype();
          return;
        }
        const char16_t c = Take();
        if (c == u'>') {
          state_ = State::Data;
          EmitDoctype();
        } else if (c == u'"' || c == u'\'') {
          if (after) Error(ErrorCode::MissingWhitespaceBetweenDoctypePublicAndSystemIdentifiers, cur_);
          doctype_.hasSystem_ = true;
          state_ = c == u'"' ? State::DoctypeSystemIdentifierDoubleQuoted : State::DoctypeSystemIdentifierSingleQuoted;
        } else {
          Error(ErrorCode::MissingQuoteBeforeDoctypeSystemIdentifier, cur_);
          doctype_.forceQuirks_ = true;
          Reconsume();
          state_ = State::BogusDoctype;
        }
        break;
      }
      case State::AfterDoctypeSystemIdentifier: {
        SkipSpace();
        if (AtEnd()) {
          EofInDoctype();
          return;
        }
        const char16_t c = Take();
        if (c == u'>') {
          state_ = State::Data;
          EmitDoctype();
        } else {
          Error(ErrorCode::UnexpectedCharacterAfterDoctypeSystemIdentifier, cur_);
          Reconsume();
          state_ = State::BogusDoctype;
        }
        break;
      }
      case State::BogusDoctype: {
        p_ = scan::FindAny<u'>', u'\0', u'>', u'\0'>(p_, e_);
        if (AtEnd()) {
          EmitDoctype();
          return EmitEof();
        }
        const char16_t c = Take();
        if (c == u'>') {
          state_ = State::Data;
          EmitDoctype();
        } else {
          Error(ErrorCode::UnexpectedNullCharacter, cur_);
        }
        break;
      }

      case State::CdataSection: {
        const int c = TextRun<u']', u']'>();
        if (c == u']') {
          state_ = State::CdataSectionBracket;
        } else if (c == kEnd) {
          Error(ErrorCode::EofInCdata, e_);
          return EmitEof();
        } else if (c == u'\0') {
          AppendCurrentText();
        }
        break;
      }
      case State::CdataSectionBracket: {
        if (!AtEnd() && *p_ == u']') {
          ++p_;
          state_ = State::CdataSectionEnd;
        } else {
          EmitInput(p_ - 1, p_);
          state_ = State::CdataSection;
        }
        break;
      }
      case State::CdataSectionEnd: {
        // p_ is past "]]".
        if (!AtEnd() && *p_ == u']') {
          EmitInput(p_ - 2, p_ - 1);
          ++p_;
        } else if (!AtEnd() && *p_ == u'>') {
          ++p_;
          state_ = State::Data;
        } else {
          EmitInput(p_ - 2, p_);
          state_ = State::CdataSection;
        }
        break;
      }
    }
  }
}

}  // namespace brindle::html5
