// The HTML5 tokenizer against the html5lib tokenizer tests: every test of every file (but the one that expects
// XML's rules), from each initial state it lists, compared token by token and error by error (name, line and
// column). A second run with errors off must give the same tokens.

#include "Json.h"
#include "TokenSink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace brindle::test {
namespace {

namespace fs = std::filesystem;
using json::Value;

// The BRINDLE_HTML5LIB_TESTS_DIR environment variable wins when it is set and non-empty; otherwise
// the macro of the same name is used, and in both cases the tests are taken from its tokenizer
// subdirectory.
fs::path TestsDir() {
  const char* fromEnvironment = std::getenv("BRINDLE_HTML5LIB_TESTS_DIR");
  return fs::path(fromEnvironment && *fromEnvironment ? fromEnvironment : BRINDLE_HTML5LIB_TESTS_DIR) / "tokenizer";
}

// The file is read as raw bytes and handed whole to the JSON reader.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A test's expected string, unescaped once more when the test says its strings are escaped twice.
std::string Text(const Value& v, bool twice) {
  // A null expected value is written bare as null, so a missing DOCTYPE name or identifier does
  // not compare equal to an empty one.
  if (v.IsNull()) return "null";
  return Quoted(twice ? json::Unescape(v.string) : v.string);
}

// The expected tokens in the recorder's form, adjacent character tokens joined.
std::vector<std::string> ExpectedTokens(const Value& output, bool twice) {
  std::vector<std::string> out;
  std::u16string text;
  // Adjacent Character tokens are joined into one, so ["Character", "a"], ["Character", "b"]
  // becomes a single "ab" entry; an empty run emits nothing.
  auto flush = [&] {
    if (!text.empty()) out.push_back("[\"Character\", " + Quoted(text) + "]");
    text.clear();
  };
  for (const Value& t : output.items) {
    const std::u16string& kind = t.items.at(0).string;
    if (kind == u"Character") {
      // When the test is double-escaped, each piece is unescaped before it joins the run.
      text += twice ? json::Unescape(t.items.at(1).string) : t.items.at(1).string;
      continue;
    }
    flush();
    if (kind == u"StartTag") {
      std::string s = "[\"StartTag\", " + Text(t.items.at(1), twice) + ", {";
      bool first = true;
      // Attributes keep the order of the test's object members, so the string matches only when
      // the recorder writes them in that same order.
      for (const auto& [name, value] : t.items.at(2).members) {
        s += (first ? "" : ", ") + Quoted(twice ? json::Unescape(name) : name) + ": " + Text(value, twice);
        first = false;
      }
      // The optional fourth item is the self-closing flag: ", true" is added only when it is
      // present and true, so an absent flag and a false one give the same string.
      out.push_back(s + (t.items.size() > 3 && t.items[3].boolean ? "}, true]" : "}]"));
    } else if (kind == u"EndTag") {
      out.push_back("[\"EndTag\", " + Text(t.items.at(1), twice) + "]");
    } else if (kind == u"Comment") {
      out.push_back("[\"Comment\", " + Text(t.items.at(1), twice) + "]");
    } else if (kind == u"DOCTYPE") {
      // A DOCTYPE is name, public identifier, system identifier, then its correctness flag, which
      // is always written.
      out.push_back("[\"DOCTYPE\", " + Text(t.items.at(1), twice) + ", " + Text(t.items.at(2), twice) + ", " +
                    Text(t.items.at(3), twice) + (t.items.at(4).boolean ? ", true]" : ", false]"));
    } else {
      // An unknown kind fails the test, but the loop goes on so the other tokens are still
      // compared.
      ADD_FAILURE() << "unknown token kind " << ToUtf8(kind);
    }
  }
  flush();
  return out;
}

// Each error becomes "code line:col", with the line and column cut to int; a test with no errors
// key means none are expected.
std::vector<std::string> ExpectedErrors(const Value* errors) {
  std::vector<std::string> out;
  if (errors == nullptr) return out;
  for (const Value& e : errors->items) {
    out.push_back(ToUtf8(e.Find(u"code")->string) + " " + std::to_string(static_cast<int>(e.Find(u"line")->number)) +
                  ":" + std::to_string(static_cast<int>(e.Find(u"col")->number)));
  }
  return out;
}

// Maps an html5lib state name to the tokenizer's state; an unknown name returns false and leaves
// state untouched.
bool StateNamed(std::u16string_view name, html5::State& state) {
  static const struct {
    std::u16string_view name;
    html5::State state;
  } kStates[] = {
      {u"Data state", html5::State::Data},
      {u"PLAINTEXT state", html5::State::Plaintext},
      {u"RCDATA state", html5::State::Rcdata},
      {u"RAWTEXT state", html5::State::Rawtext},
      {u"Script data state", html5::State::ScriptData},
      {u"CDATA section state", html5::State::CdataSection},
  };
  for (const auto& s : kStates) {
    if (s.name == name) {
      state = s.state;
      return true;
    }
  }
  return false;
}

// An empty list prints as "(none)", so a missing token or error list stands out in a failure
// message.
std::string Lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += "\n    " + line;
  return out.empty() ? "\n    (none)" : out;
}

TEST(Html5TokenizerConformance, PassesEveryHtml5libTokenizerTest) {
  const fs::path dir = TestsDir();
  // An absent test directory skips the test rather than failing it.
  if (!fs::is_directory(dir)) GTEST_SKIP() << "no html5lib tokenizer tests at " << dir;
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() == ".test" && entry.path().filename() != "xmlViolation.test") {
      files.push_back(entry.path());
    }
  }
  // directory_iterator gives no set order, so sorting keeps the runs and the reported failures in
  // the same order every time.
  std::sort(files.begin(), files.end());
  ASSERT_FALSE(files.empty());

  // shown counts every failed case, so that only the first 40 get a message.
  size_t total = 0, passed = 0, tokensRight = 0, errorsRight = 0, shown = 0;
  for (const fs::path& file : files) {
    const Value doc = json::Reader(ReadAll(file)).Document();
    const Value* tests = doc.Find(u"tests");
    ASSERT_NE(tests, nullptr) << file;
    for (const Value& test : tests->items) {
      // An absent doubleEscaped key counts as false.
      const bool twice = test.Find(u"doubleEscaped") && test.Find(u"doubleEscaped")->boolean;
      const std::u16string input = twice ? json::Unescape(test.Find(u"input")->string) : test.Find(u"input")->string;
      const std::vector<std::string> tokens = ExpectedTokens(*test.Find(u"output"), twice);
      const std::vector<std::string> errors = ExpectedErrors(test.Find(u"errors"));
      // Data state is the default unless the test lists initialStates, which then replace it
      // entirely.
      std::vector<std::u16string> states = {u"Data state"};
      if (const Value* listed = test.Find(u"initialStates")) {
        states.clear();
        for (const Value& s : listed->items) states.push_back(s.string);
      }
      for (const std::u16string& stateName : states) {
        html5::State state;
        ASSERT_TRUE(StateNamed(stateName, state)) << ToUtf8(stateName);
        TokenRecorder sink;
        html5::Tokenizer<TokenRecorder> tokenizer(sink);
        tokenizer.SetState(state);
        tokenizer.ReportErrors(true);
        // The last start tag decides whether an end tag in RCDATA, RAWTEXT or script data closes
        // the text; both tokenizers get it so they read the input alike.
        if (const Value* last = test.Find(u"lastStartTag")) tokenizer.SetLastStartTag(last->string);
        tokenizer.Run(input);

        // The second run leaves errors off; it must give the same tokens and record no errors at
        // all.
        TokenRecorder quiet;
        html5::Tokenizer<TokenRecorder> quietTokenizer(quiet);
        quietTokenizer.SetState(state);
        if (const Value* last = test.Find(u"lastStartTag")) quietTokenizer.SetLastStartTag(last->string);
        quietTokenizer.Run(input);

        ++total;
        // Tokens count as right only if the error-reporting run reached the end of input and both
        // runs match the expected tokens.
        const bool tokensOk = sink.ended && sink.tokens == tokens && quiet.tokens == tokens && quiet.errors.empty();
        const bool errorsOk = sink.errors == errors;
        tokensRight += tokensOk;
        errorsRight += errorsOk;
        if (tokensOk && errorsOk) {
          ++passed;
          continue;
        }
        // Past 40 failures the rest are only counted, which keeps the output short.
        if (++shown > 40) continue;
        ADD_FAILURE() << file.filename().string() << ": " << ToUtf8(test.Find(u"description")->string) << " ("
                      << ToUtf8(stateName) << ")\n  input: " << Quoted(input) << "\n  expected tokens:" << Lines(tokens)
                      << "\n  tokens:" << Lines(sink.tokens)
                      << (quiet.tokens == sink.tokens ? "" : "\n  tokens with errors off:" + Lines(quiet.tokens))
                      << "\n  expected errors:" << Lines(errors) << "\n  errors:" << Lines(sink.errors);
      }
    }
  }
  std::cout << "html5lib tokenizer tests: " << passed << " of " << total << " cases pass (tokens right in "
            << tokensRight << ", errors right in " << errorsRight << ")\n";
  // The summary above is always printed; this check then fails the test if any case did not pass.
  EXPECT_EQ(passed, total);
}

}  // namespace
}  // namespace brindle::test
