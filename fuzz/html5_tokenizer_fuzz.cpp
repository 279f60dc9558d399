// Tokenizes arbitrary input with the HTML5 tokenizer: the first byte chooses the state it starts in, whether
// "<![CDATA[" opens a section, whether parse errors are reported and whether the rest is UTF-8 or raw 16-bit units (so
// unpaired surrogates, CRs and every unit value reach every state). The tokens must be the same with errors on and off,
// character runs must be delivered whole (never empty, and two in a row only where a CDATA section follows text), every
// start tag name and attribute name must be lowercase and the names of one tag distinct, and every error must have a
// place inside the input.

#include <brindle/html5/Tokenizer.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace brindle::html5;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "html5_tokenizer_fuzz: %s\n", what);
  std::abort();
}

struct CheckingSink {
  std::u16string out;    // every token written down, to compare the two runs
  bool foreign = false;  // CDATA sections may follow text
  bool lastWasText = false;
  uint32_t lines = 1;

  void Mark(char16_t kind, std::u16string_view text) {
    out += kind;
    out += text;
    out += u'\x1';
  }
  static void CheckName(std::u16string_view name) {
    for (char16_t c : name) {
      if (c >= u'A' && c <= u'Z') Fail("a name with an uppercase letter");
    }
  }
  void Characters(std::u16string_view t) {
    if (t.empty()) Fail("an empty character run");
    if (lastWasText && !foreign) Fail("two character runs in a row");
    lastWasText = true;
    Mark(u'c', t);
  }
  void StartTag(const TagToken& tag) {
    lastWasText = false;
    if (tag.Name().empty()) Fail("a start tag without a name");
    CheckName(tag.Name());
    Mark(tag.SelfClosing() ? u'S' : u's', tag.Name());
    for (size_t i = 0; i < tag.AttributeCount(); ++i) {
      CheckName(tag.AttributeName(i));
      for (size_t k = 0; k < i; ++k) {
        if (tag.AttributeName(k) == tag.AttributeName(i)) Fail("one attribute name twice in a tag");
      }
      Mark(u'n', tag.AttributeName(i));
      Mark(u'v', tag.AttributeValue(i));
    }
  }
  void EndTag(const TagToken& tag) {
    lastWasText = false;
    CheckName(tag.Name());
    Mark(u'e', tag.Name());
  }
  void Comment(std::u16string_view t) {
    lastWasText = false;
    Mark(u'-', t);
  }
  void Doctype(const DoctypeToken& d) {
    lastWasText = false;
    Mark(d.ForceQuirks() ? u'Q' : u'D', d.Name());
    Mark(d.HasPublicId() ? u'p' : u'_', d.PublicId());
    Mark(d.HasSystemId() ? u'y' : u'_', d.SystemId());
  }
  void EndOfFile() { Mark(u'$', {}); }
  void ParseError(ErrorCode code, uint32_t line, uint32_t column) {
    if (static_cast<size_t>(code) > static_cast<size_t>(ErrorCode::UnknownNamedCharacterReference)) Fail("bad code");
    if (line < 1 || line > lines || column < 1) Fail("an error outside the input");
  }
};

std::u16string Run(std::u16string_view input, State state, bool foreign, bool errors) {
  CheckingSink sink;
  sink.foreign = foreign;
  for (char16_t c : input) sink.lines += c == u'\n' || c == u'\r';
  Tokenizer<CheckingSink> tokenizer(sink);
  tokenizer.SetState(state);
  tokenizer.SetForeignContent(foreign);
  tokenizer.ReportErrors(errors);
  tokenizer.Run(input);
  if (sink.out.size() < 2 || sink.out[sink.out.size() - 2] != u'$') Fail("no end of file");
  return sink.out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static constexpr State kStates[] = {State::Data,       State::Data,      State::Rcdata,       State::Rawtext,
                                      State::ScriptData, State::Plaintext, State::CdataSection, State::Data};
  const uint8_t mode = data[0];
  const State state = kStates[mode & 7];
  const bool foreign = (mode & 8) != 0;
  const bool raw = (mode & 16) != 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  std::u16string input;
  if (raw) {
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
      input += static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) | static_cast<uint8_t>(bytes[i + 1]) << 8);
    }
  } else {
    input = brindle::BytesToText(bytes);
  }
  if (Run(input, state, foreign, true) != Run(input, state, foreign, false)) Fail("errors change the tokens");
  return 0;
}
