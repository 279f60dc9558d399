#pragma once
// A small JSON reader for the test files: strings become 16-bit text, and a \uXXXX escape becomes that unit
// even when it is half of a surrogate pair with no other half.

#include <brindle/text/TextConvert.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brindle::test::json {

// Declared ahead because Value holds a vector of Member while Member holds a Value.
struct Member;

// Only the fields that match `kind` carry data; the others keep their defaults, so a default Value
// is a JSON null.
struct Value {
  enum class Kind { Null, Bool, Number, String, Array, Object } kind = Kind::Null;
  bool boolean = false;
  double number = 0;
  std::u16string string;
  std::vector<Value> items;     // an array's items
  std::vector<Member> members;  // an object's members in file order

  bool IsNull() const { return kind == Kind::Null; }
  bool IsString() const { return kind == Kind::String; }
  bool IsArray() const { return kind == Kind::Array; }
  bool IsObject() const { return kind == Kind::Object; }
  /// The member of that name, or nullptr when the object has none.
  const Value* Find(std::u16string_view name) const;
};

struct Member {
  std::u16string name;
  Value value;
};

// Searches linearly in file order, so when a name appears twice the first member wins.
inline const Value* Value::Find(std::u16string_view name) const {
  for (const Member& m : members) {
    if (m.name == name) return &m.value;
  }
  return nullptr;
}

class Reader {
 public:
  // Only a view is kept, so the text must outlive the Reader.
  explicit Reader(std::string_view text) : s_(text) {}

  /// The document's one value; throws std::runtime_error on malformed text.
  Value Document() {
    Value v = Read();
    Space();
    // Whitespace after the value is allowed; any other byte fails.
    if (i_ != s_.size()) Fail("text after the value");
    return v;
  }

 private:
  // The message reports i_, the position at the moment of failure, not the start of the bad token.
  [[noreturn]] void Fail(const char* what) const {
    throw std::runtime_error(std::string("JSON: ") + what + " at byte " + std::to_string(i_));
  }
  void Space() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\n' || s_[i_] == '\r' || s_[i_] == '\t')) ++i_;
  }
  // Compares only the bytes of `w`; whatever follows is left for the caller's next check.
  bool Word(std::string_view w) {
    if (s_.substr(i_, w.size()) != w) return false;
    i_ += w.size();
    return true;
  }
  // Skips whitespace first, so no caller has to skip it before looking at a token.
  char Peek() {
    Space();
    if (i_ == s_.size()) Fail("unexpected end");
    return s_[i_];
  }
  void Expect(char c) {
    if (Peek() != c) Fail("unexpected character");
    ++i_;
  }

  Value Read() {
    Value v;
    const char c = Peek();
    if (c == '{') {
      v.kind = Value::Kind::Object;
      ++i_;
      if (Peek() == '}') {
        ++i_;
        return v;
      }
      for (;;) {
        if (Peek() != '"') Fail("expected a member name");
        std::u16string key = String();
        Expect(':');
        // Members are appended in file order, and a repeated name adds a second entry rather than
        // replacing the first.
        v.members.push_back(Member{std::move(key), Read()});
        if (Peek() == ',') {
          ++i_;
          continue;
        }
        Expect('}');
        return v;
      }
    }
    if (c == '[') {
      v.kind = Value::Kind::Array;
      ++i_;
      if (Peek() == ']') {
        ++i_;
        return v;
      }
      for (;;) {
        v.items.push_back(Read());
        if (Peek() == ',') {
          ++i_;
          continue;
        }
        Expect(']');
        return v;
      }
    }
    if (c == '"') {
      v.kind = Value::Kind::String;
      v.string = String();
      return v;
    }
    // The Value was default-built as Null, so a matched "null" needs no further setup.
    if (Word("null")) return v;
    if (Word("true") || Word("false")) {
      v.kind = Value::Kind::Bool;
      // After the match, i_ is one past the word; the byte before its last is 'u' in "true" and
      // 's' in "false".
      v.boolean = s_[i_ - 2] == 'u';  // "true", not "false"
      return v;
    }
    const char* start = s_.data() + i_;
    char* end = nullptr;
    // The copy is null-terminated and holds at most 64 bytes, so strtod never reads past the view.
    const std::string number(start, std::min<size_t>(s_.size() - i_, 64));
    v.number = std::strtod(number.c_str(), &end);
    // If strtod consumed nothing, no number starts here.
    if (end == number.c_str()) Fail("unexpected character");
    v.kind = Value::Kind::Number;
    i_ += static_cast<size_t>(end - number.c_str());
    return v;
  }

  std::u16string String() {
    ++i_;  // the opening quote
    std::u16string out;
    // `run` marks the first plain byte not yet copied; plain bytes are handed to AppendBytesAsText
    // in whole runs, each time a quote or backslash is reached.
    size_t run = i_;
    for (;;) {
      if (i_ >= s_.size()) Fail("unterminated string");
      const char c = s_[i_];
      if (c != '"' && c != '\\') {
        ++i_;
        continue;
      }
      AppendBytesAsText(s_.substr(run, i_ - run), out);
      ++i_;
      if (c == '"') return out;
      if (i_ >= s_.size()) Fail("unterminated escape");
      const char e = s_[i_++];
      switch (e) {
        case '"': out += u'"'; break;
        case '\\': out += u'\\'; break;
        case '/': out += u'/'; break;
        case 'b': out += u'\b'; break;
        case 'f': out += u'\f'; break;
        case 'n': out += u'\n'; break;
        case 'r': out += u'\r'; break;
        case 't': out += u'\t'; break;
        // One escape gives one unit, so a pair written as two escapes yields both halves, and a
        // lone half stays alone.
        case 'u': out += Hex4(); break;
        default: Fail("unknown escape");
      }
      run = i_;
    }
  }
  char16_t Hex4() {
    if (i_ + 4 > s_.size()) Fail("short \\u escape");
    unsigned v = 0;
    for (int k = 0; k < 4; ++k) {
      const char h = s_[i_++];
      v <<= 4;
      if (h >= '0' && h <= '9') {
        v |= static_cast<unsigned>(h - '0');
      } else if ((h | 0x20) >= 'a' && (h | 0x20) <= 'f') {
        v |= static_cast<unsigned>((h | 0x20) - 'a' + 10);
      } else {
        Fail("bad hex digit");
      }
    }
    return static_cast<char16_t>(v);
  }

  std::string_view s_;
  size_t i_ = 0;
};

/// Replaces each \uXXXX written in the text itself (the tests' second round of escapes) with that unit.
inline std::u16string Unescape(std::u16string_view s) {
  std::u16string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // Needs six units: the backslash, 'u' and four hex digits.
    if (s[i] == u'\\' && i + 6 <= s.size() && s[i + 1] == u'u') {
      unsigned v = 0;
      bool ok = true;
      for (size_t k = 2; k < 6; ++k) {
        const char16_t h = s[i + k];
        v <<= 4;
        if (h >= u'0' && h <= u'9') {
          v |= h - u'0';
        } else if ((h | 0x20) >= u'a' && (h | 0x20) <= u'f') {
          v |= (h | 0x20) - u'a' + 10u;
        } else {
          // A bad digit leaves the whole sequence, backslash first, to be copied one unit at a
          // time.
          ok = false;
        }
      }
      if (ok) {
        out += static_cast<char16_t>(v);
        // Five here plus the loop's own step moves past all six units.
        i += 5;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

}  // namespace brindle::test::json
