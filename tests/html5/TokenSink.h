#pragma once
// A sink for the HTML5 tokenizer that writes each token as one line of text in the html5lib tests' form
// (["StartTag", "a", {"href": "x"}]), joining adjacent character tokens, and keeps the parse errors.

#include <brindle/html5/Tokenizer.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace brindle::test {

/// The text as a JSON string, with every unit outside printable ASCII written as \uXXXX.
inline std::string Quoted(std::u16string_view s) {
  std::string out = "\"";
  for (char16_t c : s) {
    if (c == u'"' || c == u'\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\u%04X", static_cast<unsigned>(c));
      out += hex;
    }
  }
  return out + "\"";
}

struct TokenRecorder {
  std::vector<std::string> tokens;
  std::vector<std::string> errors;  // "code line:column"
  std::u16string text;
  bool ended = false;

  void Flush() {
    if (text.empty()) return;
    tokens.push_back("[\"Character\", " + Quoted(text) + "]");
    text.clear();
  }
  void Characters(std::u16string_view t) { text += t; }
  void StartTag(const html5::TagToken& tag) {
    Flush();
    std::string s = "[\"StartTag\", " + Quoted(tag.Name()) + ", {";
    for (size_t i = 0; i < tag.AttributeCount(); ++i) {
      s += (i ? ", " : "") + Quoted(tag.AttributeName(i)) + ": " + Quoted(tag.AttributeValue(i));
    }
    tokens.push_back(s + (tag.SelfClosing() ? "}, true]" : "}]"));
  }
  void EndTag(const html5::TagToken& tag) {
    Flush();
    tokens.push_back("[\"EndTag\", " + Quoted(tag.Name()) + "]");
  }
  void Comment(std::u16string_view t) {
    Flush();
    tokens.push_back("[\"Comment\", " + Quoted(t) + "]");
  }
  void Doctype(const html5::DoctypeToken& d) {
    Flush();
    auto id = [](bool has, std::u16string_view v) { return has ? Quoted(v) : std::string("null"); };
    tokens.push_back("[\"DOCTYPE\", " + id(d.HasName(), d.Name()) + ", " + id(d.HasPublicId(), d.PublicId()) + ", " +
                     id(d.HasSystemId(), d.SystemId()) + (d.ForceQuirks() ? ", false]" : ", true]"));
  }
  void EndOfFile() {
    Flush();
    ended = true;
  }
  void ParseError(html5::ErrorCode code, uint32_t line, uint32_t column) {
    errors.push_back(std::string(html5::ErrorName(code)) + " " + std::to_string(line) + ":" + std::to_string(column));
  }
};

/// The tokens (and errors) of `input` read from `state`.
inline TokenRecorder Tokenize(std::u16string_view input, html5::State state = html5::State::Data, bool errors = true) {
  TokenRecorder sink;
  html5::Tokenizer<TokenRecorder> tokenizer(sink);
  tokenizer.SetState(state);
  tokenizer.ReportErrors(errors);
  tokenizer.Run(input);
  return sink;
}

}  // namespace brindle::test
