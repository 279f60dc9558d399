// The parser's DetectEncoding and CallerEncoding options: ParseBytes and ParseURI determine the encoding of the
// bytes with both readers, and the document tells what was found. Off by default, bytes read as before.

#include "TestSupport.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace brindle::test {
namespace {

// The text of the page's one paragraph.
std::u16string PageText(clsDocument& doc) {
  // A page without a paragraph gives the text "(no p)", so a failed parse shows up as a readable
  // mismatch in the comparison instead of a null dereference.
  Ref<clsElement> p = doc.GetElementsByTagName(u"p")->Item(0);
  return p ? p->TextContent() : u"(no p)";
}

// One page and what both readers must report for it: caller is the label given as CallerEncoding
// (empty for none); encoding, source and undecodable are the expected DetectedEncoding,
// EncodingSource and UndecodableBytes; text is the paragraph's decoded text.
struct Page {
  const char* what;
  std::string bytes;
  const char16_t* caller;
  const char16_t* encoding;
  const char16_t* source;
  int32_t undecodable;
  std::u16string text;
};

// The UTF-16 pages hold NUL bytes, so they are built with an explicit length: two mark bytes plus
// eight units of two bytes gives 18. The 1100 characters of padding put a meta past where the
// prescan reads, so it is found later as an element, or, when it names what fallback already
// chose, the source stays "fallback".
const Page kPages[] = {
    {"UTF-8 byte order mark", "\xEF\xBB\xBF<p>caf\xC3\xA9</p>", u"", u"UTF-8", u"byte order mark", 0, u"caf\u00E9"},
    {"UTF-16LE byte order mark", std::string("\xFF\xFE<\0p\0>\0\xE9\0<\0/\0p\0>\0", 18), u"", u"UTF-16LE",
     u"byte order mark", 0, u"\u00E9"},
    {"UTF-16BE byte order mark", std::string("\xFE\xFF\0<\0p\0>\x4E\x2D\0<\0/\0p\0>", 18), u"", u"UTF-16BE",
     u"byte order mark", 0, u"\u4E2D"},
    {"a byte order mark overrides the caller", "\xEF\xBB\xBF<p>\xC3\xA9</p>", u"koi8-r", u"UTF-8", u"byte order mark",
     0, u"\u00E9"},
    {"the caller's label", "<meta charset=utf-8><p>\xE9</p>", u"latin1", u"windows-1252", u"caller", 0, u"\u00E9"},
    {"the caller's Shift_JIS", "<p>\x88\x9F\xCC</p>", u"x-sjis", u"Shift_JIS", u"caller", 0, u"\u4E9C\uFF8C"},
    {"meta charset", "<meta charset='koi8-r'><p>\xC1</p>", u"", u"KOI8-R", u"meta prescan", 0, u"\u0430"},
    {"meta pragma", "<meta http-equiv=Content-Type content='text/html; charset=euc-kr'><p>\xB0\xA1\xB0</p>", u"",
     u"EUC-KR", u"meta prescan", 1, u"\uAC00\uFFFD"},  // the '<' after a lead byte stays itself
    {"fallback to UTF-8", "<p>caf\xC3\xA9 \xF0\x9F\x98\x80</p>", u"", u"UTF-8", u"fallback", 0,
     u"caf\u00E9 \U0001F600"},
    {"fallback to windows-1252", "<p>\x93q\x94 \x81</p>", u"", u"windows-1252", u"fallback", 0,
     u"\u201Cq\u201D \u0081"},
    {"a meta the prescan does not reach", "<!--" + std::string(1100, '-') + "--><meta charset=koi8-r><p>\xC1</p>", u"",
     u"KOI8-R", u"meta element", 0, u"\u0430"},
    {"a meta pragma the prescan does not reach",
     "<!--" + std::string(1100, '-') +
         "--><meta http-equiv=content-type content='text/html;charset=koi8-u'><p>\xA4</p>",
     u"", u"KOI8-U", u"meta element", 0, u"\u0454"},
    {"a later meta naming the same encoding", "<p>\xC3\xA9</p>" + std::string(1100, ' ') + "<meta charset=utf8>", u"",
     u"UTF-8", u"fallback", 0, u"\u00E9"},
    {"a meta naming UTF-8 over bad bytes",
     "<meta charset=utf-8><p>a\xFF"
     "b</p>",
     u"", u"UTF-8", u"meta prescan", 1, u"a\uFFFDb"},
};

// Parameterized by the parser mode, so every TEST_P runs once for each reader.
class EncodingOption : public ::testing::TestWithParam<int32_t> {
 protected:
  // A fresh parser for each call, with detection on and the caller's label set, so no option
  // carries over from one page to the next.
  Ref<clsParser> Parser(const char16_t* caller) {
    Ref<clsParser> parser = MakeRef<clsParser>();
    parser->Mode(GetParam());
    parser->DetectEncoding(true);
    parser->CallerEncoding(caller);
    return parser;
  }
};

// The file name carries the process id, so that runs in parallel processes write different files.
TEST_P(EncodingOption, ParseBytesAndParseUriDetectAndDecode) {
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("brindle-encoding-" + std::to_string(::getpid()) + ".html");
  for (const Page& page : kPages) {
    // The stream is a temporary, destroyed at the end of this statement, so the bytes are written
    // and the file closed before ParseURI reads it; trunc drops the previous page's longer bytes.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << page.bytes;
    Ref<clsParser> parser = Parser(page.caller);
    // Both documents come from the same parser and must report the same findings, whether the
    // bytes arrive in memory or from the file.
    for (Ref<clsDocument> doc : {parser->ParseBytes(page.bytes), parser->ParseURI(U(file.string()))}) {
      ASSERT_TRUE(doc) << page.what;
      EXPECT_EQ(doc->DetectedEncoding(), page.encoding) << page.what;
      EXPECT_EQ(doc->EncodingSource(), page.source) << page.what;
      EXPECT_EQ(doc->UndecodableBytes(), page.undecodable) << page.what;
      EXPECT_EQ(PageText(*doc), page.text) << page.what;
      // Neither call may leave the parser busy.
      EXPECT_FALSE(parser->Busy());
    }
  }
  std::filesystem::remove(file);
}

TEST_P(EncodingOption, OffByDefaultBytesReadAsBefore) {
  Ref<clsParser> parser = MakeRef<clsParser>();
  parser->Mode(GetParam());
  // Detection is off and no caller label is set unless asked for.
  EXPECT_FALSE(parser->DetectEncoding());
  EXPECT_EQ(parser->CallerEncoding(), u"");
  // A stray byte stays the unit of its value, whatever the <meta> says, and the document tells no encoding.
  Ref<clsDocument> doc = parser->ParseBytes("<meta charset=koi8-r><p>\xC1\xC3\xA9</p>");
  // Traced: C3 A9 forms one UTF-8 sequence and gives U+00E9, while the lone C1 becomes U+00C1; the
  // koi8-r meta is not applied.
  EXPECT_EQ(PageText(*doc), u"\u00C1\u00E9");
  EXPECT_EQ(doc->DetectedEncoding(), u"");
  EXPECT_EQ(doc->EncodingSource(), u"");
  EXPECT_EQ(doc->UndecodableBytes(), 0);
  // Text input has no encoding to find, with the option on too.
  parser->DetectEncoding(true);
  // The input is already UTF-16 text, so the meta is not applied and no encoding is reported.
  Ref<clsDocument> text = parser->ParseString(u"<meta charset=koi8-r><p>\u00C1</p>");
  EXPECT_EQ(PageText(*text), u"\u00C1");
  EXPECT_EQ(text->DetectedEncoding(), u"");
}

TEST_P(EncodingOption, CallerEncodingTakesOnlyLabels) {
  Ref<clsParser> parser = MakeRef<clsParser>();
  // A label with spaces around it is accepted and read back exactly as given.
  parser->CallerEncoding(u" Shift_JIS ");
  EXPECT_EQ(parser->CallerEncoding(), u" Shift_JIS ");
  // An unknown label raises error number 5 and leaves the previous value in place.
  EXPECT_EQ(ErrorOf([&] { parser->CallerEncoding(u"utf-7"); }), 5);
  EXPECT_EQ(parser->CallerEncoding(), u" Shift_JIS ");
  // The empty string clears the label.
  parser->CallerEncoding(u"");
  EXPECT_EQ(parser->CallerEncoding(), u"");
}

TEST(EncodingOptionByName, ScriptClientsSetTheOptionsAndReadTheFindings) {
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("brindle-encoding-name-" + std::to_string(::getpid()) + ".html");
  std::ofstream(file, std::ios::binary | std::ios::trunc) << "<p>\xC1\x80</p>";
  Ref<clsParser> parser = MakeRef<clsParser>();
  // Let sets each option and Get reads it back through the same names a script client would use.
  CallByName(parser, u"DetectEncoding", CallKind::Let, {Variant(true)});
  CallByName(parser, u"CallerEncoding", CallKind::Let, {Variant(std::u16string(u"koi8-r"))});
  EXPECT_TRUE(CallByName(parser, u"DetectEncoding", CallKind::Get).ToBool());
  EXPECT_EQ(CallByName(parser, u"CallerEncoding", CallKind::Get).ToString(), u"koi8-r");
  EXPECT_EQ(
      ErrorOf([&] { CallByName(parser, u"CallerEncoding", CallKind::Let, {Variant(std::u16string(u"no-such"))}); }), 5);
  const Ref<Object> doc = CallByName(parser, u"ParseURI", CallKind::Method, {Variant(U(file.string()))}).ToObject();
  // The file can go as soon as the document is parsed; the findings are read from the document.
  std::filesystem::remove(file);
  EXPECT_EQ(CallByName(doc, u"DetectedEncoding", CallKind::Get).ToString(), u"KOI8-R");
  EXPECT_EQ(CallByName(doc, u"EncodingSource", CallKind::Get).ToString(), u"caller");
  EXPECT_EQ(CallByName(doc, u"UndecodableBytes", CallKind::Get).ToInt32(), 0);
}

// ---- The html5lib encoding cases ----

std::filesystem::path EncodingTestsDir() {
  // A non-empty environment variable overrides the directory fixed at build time; an empty one is
  // ignored.
  const char* fromEnvironment = std::getenv("BRINDLE_HTML5LIB_TESTS_DIR");
  return std::filesystem::path(fromEnvironment && *fromEnvironment ? fromEnvironment : BRINDLE_HTML5LIB_TESTS_DIR) /
         "encoding";
}

struct DetectionCase {
  std::string data, encoding;
  // The file line of the case's #data, used in the failure report.
  int line;
};

// The cases of one file: "#data" then the page's lines, "#encoding" then the expected encoding's label.
std::vector<DetectionCase> ReadCases(const std::string& text) {
  std::vector<DetectionCase> cases;
  // Points into the last case's data or encoding; it stays null until the first #data, so lines
  // before it are skipped. It is set again right after each push_back, because growing the vector
  // may move the earlier cases.
  std::string* section = nullptr;
  size_t at = 0;
  int line = 0;
  while (at < text.size()) {
    // A last row without a line feed ends at the end of the text, so it is still read.
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string_view row(text.data() + at, end - at);
    ++line;
    if (row == "#data") {
      cases.push_back({{}, {}, line});
      section = &cases.back().data;
    } else if (row == "#encoding" && section) {
      section = &cases.back().encoding;
    } else if (section) {
      section->append(row).push_back('\n');
    }
    at = end + 1;
  }
  for (auto& c : cases) {
    // The line break before the next section belongs to the file's layout, not to the page.
    if (!c.data.empty()) c.data.pop_back();
    while (!c.encoding.empty() && (c.encoding.back() == '\n' || c.encoding.back() == '\r')) c.encoding.pop_back();
  }
  return cases;
}

// No caller label, so each case's encoding must come from the bytes alone; one parser serves every
// case.
TEST_P(EncodingOption, Html5libEncodingCases) {
  Ref<clsParser> parser = Parser(u"");
  int total = 0;
  for (const char* file : {"tests1.dat", "tests2.dat", "test-yahoo-jp.dat"}) {
    const std::filesystem::path path = EncodingTestsDir() / file;
    // If one of the files is missing, the test is skipped and the total is not checked.
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "html5lib-tests not found at " << path;
    for (const DetectionCase& c : ReadCases(ReadFile(path))) {
      ++total;
      Ref<clsDocument> doc = parser->ParseBytes(c.data);
      // The files give labels in any case, while DetectedEncoding gives names such as KOI8-R, so
      // the comparison ignores case.
      EXPECT_TRUE(EqualsIgnoringCase(doc->DetectedEncoding(), U(c.encoding)))
          << file << ":" << c.line << ": " << S(doc->DetectedEncoding()) << " (" << S(doc->EncodingSource())
          << ") instead of " << c.encoding << "\n"
          << c.data.substr(0, 300);
    }
  }
  // The three files hold 82 cases together; a different count means a case was misread or a file
  // changed.
  EXPECT_EQ(total, 82);
}

// The suffix names each instance by its reader: Html5 or Forgiving.
INSTANTIATE_TEST_SUITE_P(BothReaders, EncodingOption, ::testing::Values(ParserMode_Forgiving, ParserMode_Html5),
                         [](const auto& info) { return info.param == ParserMode_Html5 ? "Html5" : "Forgiving"; });

}  // namespace
}  // namespace brindle::test
