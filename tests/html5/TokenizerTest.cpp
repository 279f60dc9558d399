// The HTML5 tokenizer beyond the html5lib tests: line breaks, runs of every length through the bulk scans, the
// tree builder's hooks, tags with many attributes, and inputs built to make a careless tokenizer slow.

#include "TokenSink.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brindle::test {
namespace {

using html5::State;
using Lines = std::vector<std::string>;
using namespace std::string_literals;

TEST(Html5Tokenizer, ReadsEveryCrAsALineFeedWhereverItStands) {
  const struct {
    const char16_t* input;
    Lines tokens;
  } kCases[] = {
      {u"a\r", {R"(["Character", "a\u000A"])"}},
      {u"\r\r\n\n", {R"(["Character", "\u000A\u000A\u000A"])"}},
      {u"<a b='1\r\n2' c=\"3\r4\">", {R"(["StartTag", "a", {"b": "1\u000A2", "c": "3\u000A4"}])"}},
      {u"<a\rb=c\r\nd>", {R"(["StartTag", "a", {"b": "c", "d": ""}])"}},
      {u"<!--x\r\ny\r-->", {R"(["Comment", "x\u000Ay\u000A"])"}},
      {u"<!DOCTYPE\rhtml\rPUBLIC\r'a\rb'\r\n'c\r\nd'>", {R"(["DOCTYPE", "html", "a\u000Ab", "c\u000Ad", true])"}},
      {u"a&amp\rb", {R"(["Character", "a&\u000Ab"])"}},
  };
  for (const auto& c : kCases) {
    const TokenRecorder r = Tokenize(c.input);
    EXPECT_EQ(r.tokens, c.tokens) << Quoted(c.input);
  }
  // Script data, RCDATA and CDATA sections too.
  EXPECT_EQ(Tokenize(u"x\r\n</a>\r", State::ScriptData).tokens, Lines{R"(["Character", "x\u000A</a>\u000A"])"});
  EXPECT_EQ(Tokenize(u"]\r]]>", State::CdataSection).tokens, Lines{R"(["Character", "]\u000A"])"});
}

TEST(Html5Tokenizer, CountsLinesOverEveryKindOfLineBreak) {
  // Line breaks: CR LF, CR alone and LF each end one line.
  const TokenRecorder r = Tokenize(u"a\r\nb\rc\n\u0001<x \0>\r\n<!--"s);
  EXPECT_EQ(r.errors,
            (Lines{"control-character-in-input-stream 4:1", "unexpected-null-character 4:5", "eof-in-comment 5:5"}));
}

TEST(Html5Tokenizer, ReadsRunsOfEveryLengthAcrossTheBulkScans) {
  // The scans take eight units at a time: each run is tried at every length around that width, with the unit
  // that ends it at each place of a block.
  for (size_t n = 1; n <= 34; ++n) {
    const std::u16string x(n, u'x'), upper(n, u'Q');
    const std::string xs(n, 'x'), qs(n, 'q');
    const std::u16string input = x + u"\0<"s + upper + u" " + upper + u"=" + x + u" b='" + x + u"&lt;' c=\"" + x +
                                 u"\">" + x + u"<!--" + x + u"-->" + x;
    const std::string attributes = "{\"" + qs + "\": \"" + xs + "\", \"b\": \"" + xs + "<\", \"c\": \"" + xs + "\"}";
    const TokenRecorder r = Tokenize(input);
    EXPECT_EQ(r.tokens, (Lines{"[\"Character\", \"" + xs + "\\u0000\"]",
                               "[\"StartTag\", \"" + qs + "\", " + attributes + "]", "[\"Character\", \"" + xs + "\"]",
                               "[\"Comment\", \"" + xs + "\"]", "[\"Character\", \"" + xs + "\"]"}))
        << n;
    EXPECT_EQ(r.errors, Lines{"unexpected-null-character 1:" + std::to_string(n + 1)}) << n;
  }
}

// A sink that acts as a tree builder would: RCDATA after <title>, script data after <script>, a foreign
// adjusted current node inside <svg>.
struct SwitchingSink : TokenRecorder {
  html5::Tokenizer<SwitchingSink>* tokenizer = nullptr;
  void StartTag(const html5::TagToken& tag) {
    TokenRecorder::StartTag(tag);
    if (tag.Name() == u"title") tokenizer->SetState(State::Rcdata);
    if (tag.Name() == u"script") tokenizer->SetState(State::ScriptData);
    if (tag.Name() == u"svg") tokenizer->SetForeignContent(true);
  }
};

TEST(Html5Tokenizer, FollowsTheStateTheSinkSetsAndTheForeignContentFlag) {
  SwitchingSink sink;
  html5::Tokenizer<SwitchingSink> tokenizer(sink);
  sink.tokenizer = &tokenizer;
  tokenizer.Run(
      u"<title><b>&amp;</titles></title><script><!--<script></script>--></script><![CDATA[a]]><svg>"
      u"<![CDATA[<b>&amp;]]]>");
  EXPECT_EQ(sink.tokens, (Lines{
                             R"(["StartTag", "title", {}])",
                             R"(["Character", "<b>&</titles>"])",
                             R"(["EndTag", "title"])",
                             R"(["StartTag", "script", {}])",
                             R"(["Character", "<!--<script></script>-->"])",
                             R"(["EndTag", "script"])",
                             R"(["Comment", "[CDATA[a]]"])",
                             R"(["StartTag", "svg", {}])",
                             R"(["Character", "<b>&amp;]"])",
                         }));
}

// A sink whose adjusted current node turns foreign with text, as when text reopens elements.
struct TextTurnsForeignSink : TokenRecorder {
  html5::Tokenizer<TextTurnsForeignSink>* tokenizer = nullptr;
  void Characters(std::u16string_view t) {
    TokenRecorder::Characters(t);
    tokenizer->SetForeignContent(true);
  }
};

TEST(Html5Tokenizer, HandsOverPendingTextBeforeAskingWhetherCdataIsForeign) {
  TextTurnsForeignSink sink;
  html5::Tokenizer<TextTurnsForeignSink> tokenizer(sink);
  sink.tokenizer = &tokenizer;
  tokenizer.Run(u"x<![CDATA[y]]>");
  EXPECT_EQ(sink.tokens, Lines{R"(["Character", "xy"])"});
}

TEST(Html5Tokenizer, DropsRepeatedNamesAmongManyAttributes) {
  // Past a few attributes the names are found through an index; the rule stays the same: the first of a name
  // stays, each later one is dropped and reported.
  for (size_t count : {3u, 16u, 17u, 40u, 300u}) {
    std::u16string input = u"<a";
    std::string expected = "[\"StartTag\", \"a\", {";
    for (size_t i = 0; i < count; ++i) {
      const std::string name = "n" + std::to_string(i);
      input += u" " + FromUtf8(name) + u"=" + FromUtf8(std::to_string(i));
      expected += (i ? ", \"" : "\"") + name + "\": \"" + std::to_string(i) + "\"";
    }
    input += u" N0=x n" + FromUtf8(std::to_string(count - 1)) + u" n" + FromUtf8(std::to_string(count)) + u">";
    expected += ", \"n" + std::to_string(count) + "\": \"\"}]";
    const TokenRecorder r = Tokenize(input + input);  // the second tag starts with no names from the first
    EXPECT_EQ(r.tokens, (Lines{expected, expected})) << count;
    EXPECT_EQ(r.errors.size(), 4u) << count;
    for (const std::string& e : r.errors) EXPECT_EQ(e.rfind("duplicate-attribute ", 0), 0u) << e;
  }
}

TEST(Html5Tokenizer, ReadsUtf8ThroughTheTextLayer) {
  TokenRecorder sink;
  html5::Tokenizer<TokenRecorder> tokenizer(sink);
  tokenizer.RunUtf8("<p title=\"\xC3\xA9\">\xF0\x9F\x98\x80&eacute;\xFF");
  EXPECT_EQ(sink.tokens,
            (Lines{R"(["StartTag", "p", {"title": "\u00E9"}])", R"(["Character", "\uD83D\uDE00\u00E9\u00FF"])"}));
}

TEST(Html5Tokenizer, StaysLinearOnInputsBuiltToBeSlow) {
  // Each input is a few megabytes of one pattern that a tokenizer which looks back, rescans or compares every
  // attribute with every other would take hours over; here each ends within the test's time limit.
  constexpr size_t kRepeat = 200000;
  auto repeat = [](std::u16string_view unit, size_t times) {
    std::u16string s;
    s.reserve(unit.size() * times);
    for (size_t i = 0; i < times; ++i) s += unit;
    return s;
  };
  std::u16string manyAttributes = u"<a";
  for (size_t i = 0; i < kRepeat; ++i) manyAttributes += u" a" + FromUtf8(std::to_string(i));
  const struct {
    std::u16string input;
    State state;
  } kCases[] = {
      {manyAttributes + u">", State::Data},
      {u"<a" + repeat(u" b", kRepeat) + u">", State::Data},
      {u"&" + std::u16string(8 * kRepeat, u'a'), State::Data},
      {repeat(u"&ampx", kRepeat), State::Data},
      {repeat(u"&#x1", kRepeat), State::Data},
      {u"<!--" + repeat(u"<!--", kRepeat), State::Data},
      {repeat(u"</a", kRepeat), State::Rcdata},
      {u"<!--" + repeat(u"<script", kRepeat), State::ScriptData},
      {repeat(u"]]", kRepeat), State::CdataSection},
      {repeat(u"<!DOCTYPE", kRepeat), State::Data},
      {repeat(u"\r", 8 * kRepeat), State::Data},
  };
  for (const auto& c : kCases) {
    const TokenRecorder r = Tokenize(c.input, c.state);
    EXPECT_TRUE(r.ended);
  }
}

}  // namespace
}  // namespace brindle::test
