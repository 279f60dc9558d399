#pragma once
// What the HTML5 tokenizer hands its sink: the parse errors it names, its states, and the tokens, whose text is
// a range of the input until something has to be rewritten (a reference decoded, a name lowercased, a CR LF made
// a line feed), and only then a copy in a buffer that the next token reuses.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace brindle::html5 {

/// The parse errors of the tokenizer; ErrorName gives each one's name.
enum class ErrorCode : uint8_t {
  AbruptClosingOfEmptyComment,
  AbruptDoctypePublicIdentifier,
  AbruptDoctypeSystemIdentifier,
  AbsenceOfDigitsInNumericCharacterReference,
  CdataInHtmlContent,
  CharacterReferenceOutsideUnicodeRange,
  ControlCharacterInInputStream,
  ControlCharacterReference,
  DuplicateAttribute,
  EndTagWithAttributes,
  EndTagWithTrailingSolidus,
  EofBeforeTagName,
  EofInCdata,
  EofInComment,
  EofInDoctype,
  EofInScriptHtmlCommentLikeText,
  EofInTag,
  IncorrectlyClosedComment,
  IncorrectlyOpenedComment,
  InvalidCharacterSequenceAfterDoctypeName,
  InvalidFirstCharacterOfTagName,
  MissingAttributeValue,
  MissingDoctypeName,
  MissingDoctypePublicIdentifier,
  MissingDoctypeSystemIdentifier,
  MissingEndTagName,
  MissingQuoteBeforeDoctypePublicIdentifier,
  MissingQuoteBeforeDoctypeSystemIdentifier,
  MissingSemicolonAfterCharacterReference,
  MissingWhitespaceAfterDoctypePublicKeyword,
  MissingWhitespaceAfterDoctypeSystemKeyword,
  MissingWhitespaceBeforeDoctypeName,
  MissingWhitespaceBetweenAttributes,
  MissingWhitespaceBetweenDoctypePublicAndSystemIdentifiers,
  NestedComment,
  NoncharacterCharacterReference,
  NoncharacterInInputStream,
  NullCharacterReference,
  SurrogateCharacterReference,
  SurrogateInInputStream,
  UnexpectedCharacterAfterDoctypeSystemIdentifier,
  UnexpectedCharacterInAttributeName,
  UnexpectedCharacterInUnquotedAttributeValue,
  UnexpectedEqualsSignBeforeAttributeName,
  UnexpectedNullCharacter,
  UnexpectedQuestionMarkInsteadOfTagName,
  UnexpectedSolidusInTag,
  UnknownNamedCharacterReference,
};

/// The error's name in lowercase words joined by '-' ("eof-in-tag").
const char* ErrorName(ErrorCode code) noexcept;

/// The states of the tokenizer. A caller sets Data, Rcdata, Rawtext, ScriptData, Plaintext or CdataSection; the
/// others are the tokenizer's own.
enum class State : uint8_t {
  Data,
  Rcdata,
  Rawtext,
  ScriptData,
  Plaintext,
  TagOpen,
  EndTagOpen,
  TagName,
  RcdataLessThanSign,
  RcdataEndTagOpen,
  RcdataEndTagName,
  RawtextLessThanSign,
  RawtextEndTagOpen,
  RawtextEndTagName,
  ScriptDataLessThanSign,
  ScriptDataEndTagOpen,
  ScriptDataEndTagName,
  ScriptDataEscapeStart,
  ScriptDataEscapeStartDash,
  ScriptDataEscaped,
  ScriptDataEscapedDash,
  ScriptDataEscapedDashDash,
  ScriptDataEscapedLessThanSign,
  ScriptDataEscapedEndTagOpen,
  ScriptDataEscapedEndTagName,
  ScriptDataDoubleEscapeStart,
  ScriptDataDoubleEscaped,
  ScriptDataDoubleEscapedDash,
  ScriptDataDoubleEscapedDashDash,
  ScriptDataDoubleEscapedLessThanSign,
  ScriptDataDoubleEscapeEnd,
  BeforeAttributeName,
  AttributeName,
  AfterAttributeName,
  BeforeAttributeValue,
  AttributeValueDoubleQuoted,
  AttributeValueSingleQuoted,
  AttributeValueUnquoted,
  AfterAttributeValueQuoted,
  SelfClosingStartTag,
  BogusComment,
  MarkupDeclarationOpen,
  CommentStart,
  CommentStartDash,
  Comment,
  CommentLessThanSign,
  CommentLessThanSignBang,
  CommentLessThanSignBangDash,
  CommentLessThanSignBangDashDash,
  CommentEndDash,
  CommentEnd,
  CommentEndBang,
  Doctype,
  BeforeDoctypeName,
  DoctypeName,
  AfterDoctypeName,
  AfterDoctypePublicKeyword,
  BeforeDoctypePublicIdentifier,
  DoctypePublicIdentifierDoubleQuoted,
  DoctypePublicIdentifierSingleQuoted,
  AfterDoctypePublicIdentifier,
  BetweenDoctypePublicAndSystemIdentifiers,
  AfterDoctypeSystemKeyword,
  BeforeDoctypeSystemIdentifier,
  DoctypeSystemIdentifierDoubleQuoted,
  DoctypeSystemIdentifierSingleQuoted,
  AfterDoctypeSystemIdentifier,
  BogusDoctype,
  CdataSection,
  CdataSectionBracket,
  CdataSectionEnd,
};

/// The text of a token: a range of the input while it is one, else a buffer of its own whose memory the next
/// token reuses.
class TokenText {
 public:
  std::u16string_view View() const noexcept {
    return owned_ ? std::u16string_view(own_) : std::u16string_view(at_, size_);
  }
  bool Empty() const noexcept { return owned_ ? own_.empty() : size_ == 0; }

  void Clear() noexcept {
    size_ = 0;
    owned_ = false;
  }
  /// Appends units of the input; stays a range of the input while they follow the text there.
  void AppendInput(const char16_t* p, size_t n) {
    if (!owned_) {
      if (size_ == 0) {
        at_ = p;
        size_ = n;
        return;
      }
      if (at_ + size_ == p) {
        size_ += n;
        return;
      }
      Own();
    }
    own_.append(p, n);
  }
  void AppendUnit(char16_t c) {
    if (!owned_) Own();
    own_.push_back(c);
  }
  void AppendUnits(const char16_t* p, size_t n) {
    if (!owned_) Own();
    own_.append(p, n);
  }
  /// Appends units of the input with A-Z made a-z.
  void AppendLowered(const char16_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      if (static_cast<char16_t>(p[i] - u'A') < 26u) {
        AppendInput(p, i);
        if (!owned_) Own();
        for (; i < n; ++i) {
          const char16_t c = p[i];
          own_.push_back(static_cast<char16_t>(c - u'A') < 26u ? static_cast<char16_t>(c + 0x20) : c);
        }
        return;
      }
    }
    AppendInput(p, n);
  }

 private:
  void Own() {
    own_.clear();
    if (size_ != 0) own_.append(at_, size_);
    owned_ = true;
  }

  const char16_t* at_ = nullptr;
  size_t size_ = 0;
  bool owned_ = false;
  std::u16string own_;
};

template <class Sink>
class Tokenizer;

/// A start or end tag: its name in lowercase, its attributes in order (a repeated name dropped) and whether it
/// ended in "/>".
class TagToken {
 public:
  std::u16string_view Name() const noexcept { return name_.View(); }
  bool IsEndTag() const noexcept { return end_; }
  bool SelfClosing() const noexcept { return selfClosing_; }
  size_t AttributeCount() const noexcept { return count_; }
  /// The name and value of attribute i (i < AttributeCount()).
  std::u16string_view AttributeName(size_t i) const noexcept { return attributes_[i].name.View(); }
  std::u16string_view AttributeValue(size_t i) const noexcept { return attributes_[i].value.View(); }

 private:
  template <class Sink>
  friend class Tokenizer;
  struct Attribute {
    TokenText name, value;
  };
  TokenText name_;
  std::vector<Attribute> attributes_;  // slots beyond count_ keep their buffers for later tags
  size_t count_ = 0;
  bool end_ = false;
  bool selfClosing_ = false;
};

/// A DOCTYPE: its name, public and system identifiers (each possibly missing) and its force-quirks flag.
class DoctypeToken {
 public:
  bool HasName() const noexcept { return hasName_; }
  bool HasPublicId() const noexcept { return hasPublic_; }
  bool HasSystemId() const noexcept { return hasSystem_; }
  std::u16string_view Name() const noexcept { return name_.View(); }
  std::u16string_view PublicId() const noexcept { return publicId_.View(); }
  std::u16string_view SystemId() const noexcept { return systemId_.View(); }
  bool ForceQuirks() const noexcept { return forceQuirks_; }

 private:
  template <class Sink>
  friend class Tokenizer;
  TokenText name_, publicId_, systemId_;
  bool hasName_ = false, hasPublic_ = false, hasSystem_ = false, forceQuirks_ = false;
};

/// The first unit at or after p that the input may not hold: a lone surrogate, a noncharacter, or a control
/// other than NUL and the white space characters; `end` when there is none. Gives its error and how many units
/// it takes (2 for a noncharacter past U+FFFF).
const char16_t* FindStreamProblem(const char16_t* p, const char16_t* end, ErrorCode& code, size_t& width) noexcept;

}  // namespace brindle::html5
