// Writing pages in an encoding: every listed encoding round-trips a page (read, written in the same encoding, read
// again), and characters the encoding cannot hold become numeric references that read back as the same text.

#include "TestSupport.h"
#include "TreeCompare.h"

#include <string>
#include <vector>

namespace brindle::test {
namespace {

struct EncodedPage {
  const char* label;
  const char* name;     // the name the library reads the label as
  std::string page;     // the page in the encoding (made by Python's codecs)
  const char* text;     // the text of its title, paragraph, attribute, comment, script and textarea, in UTF-8
  std::string encoded;  // the text alone in the encoding
};

const EncodedPage kEncodedPages[] = {
#include "EncodedPages.inc"
};

Ref<clsParser> DetectingParser(bool html5) {
  Ref<clsParser> parser = clsImplementationLS::Global().CreateLSParser();
  parser->Mode(html5 ? ParserMode_Html5 : ParserMode_Forgiving);
  parser->DetectEncoding(true);
  return parser;
}

std::u16string FirstText(clsDocument& doc, std::u16string_view tag) {
  Ref<clsElement> e = doc.GetElementsByTagName(tag)->Item(0);
  return e ? e->TextContent() : u"(none)";
}

class EncodingRoundTrip : public ::testing::TestWithParam<bool> {};  // the HTML5 reader and form, or the library's

TEST_P(EncodingRoundTrip, EveryListedEncodingWritesWhatReadsBackToTheSameTree) {
  const bool html5 = GetParam();
  Ref<clsParser> parser = DetectingParser(html5);
  Ref<clsLSSerializer> serializer = clsImplementationLS::Global().CreateLSSerializer();
  WriteOptions options;
  options.Html5 = html5;
  serializer->Options(options);
  for (const EncodedPage& c : kEncodedPages) {
    SCOPED_TRACE(c.label);
    Ref<clsDocument> first = parser->ParseBytes(c.page);
    ASSERT_EQ(S(first->DetectedEncoding()), c.name);
    EXPECT_EQ(first->UndecodableBytes(), 0);
    EXPECT_EQ(S(FirstText(*first, u"title")), c.text);

    serializer->OutputEncoding(first->DetectedEncoding());
    const std::string written = serializer->WriteToBytes(first);
    EXPECT_EQ(serializer->UnencodableCharacters(), 0u);
    const bool utf16 = std::string_view(c.name).starts_with("UTF-16");
    EXPECT_EQ(S(serializer->WrittenEncoding()), utf16 ? "UTF-8" : c.name);
    // The HTML5 form writes the text as characters of the encoding (UTF-16 pages are written in UTF-8).
    if (html5 && !utf16) {
      EXPECT_NE(written.find(c.encoded), std::string::npos) << "the text is not written as is";
    }

    Ref<clsDocument> second = parser->ParseBytes(written);
    EXPECT_EQ(S(second->DetectedEncoding()), utf16 ? "UTF-8" : c.name);
    EXPECT_EQ(second->UndecodableBytes(), 0);
    EXPECT_EQ(TreeDifference(Nodes(*first), 0, Nodes(*second), 0), "");
    EXPECT_EQ(S(FirstText(*second, u"script")), "var s = \"" + std::string(c.text) + "\";");
  }
}

INSTANTIATE_TEST_SUITE_P(BothForms, EncodingRoundTrip, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Html5" : "Described"; });

struct UnencodableCase {
  const char* encoding;
  std::u16string text;  // the paragraph's text
  std::string written;  // the paragraph's content as written in the HTML5 form
  size_t references;
  std::u16string readBack;  // the text read back from it
};

TEST(OutputEncoding, CharactersTheEncodingCannotHoldBecomeReferencesThatReadBackTheSame) {
  const UnencodableCase cases[] = {
      {"windows-1252", u"a\u20AC\u2713\U0001F600", "a\x80&#10003;&#128512;", 2, u"a\u20AC\u2713\U0001F600"},
      {"latin1", u"\u0081\u00FF\u0100", "\x81\xFF&#256;", 1, u"\u0081\u00FF\u0100"},
      {"shift_jis", u"\u65E5\u20AC", "\x93\xFA&#8364;", 1, u"\u65E5\u20AC"},
      {"euc-kr", u"\uD55C\U0001F600", "\xC7\xD1&#128512;", 1, u"\uD55C\U0001F600"},
      // an unpaired surrogate is written as U+FFFD, here as its reference
      {"iso-8859-5", std::u16string(u"\u0416") + char16_t(0xD800) + u"x", "\xB6&#65533;x", 1, u"\u0416\uFFFDx"},
      // the shift back to ASCII comes before the reference; the units that would shift are references too
      {"iso-2022-jp", u"\u65E5\u001B", "\x1B$BF|\x1B(B&#27;", 1, u"\u65E5\u001B"},
      {"x-user-defined", u"\uF780a\u00E9",
       "\x80"
       "a&#233;",
       1, u"\uF780a\u00E9"},
      // UTF-16 and replacement are written in UTF-8
      {"utf-16be", u"\u00E9\U0001F600", "\xC3\xA9\xF0\x9F\x98\x80", 0, u"\u00E9\U0001F600"},
      {"replacement", u"\u00E9", "\xC3\xA9", 0, u"\u00E9"},
      // GBK is written as gb18030, whose four-byte form holds what GBK does not
      {"gbk", u"\u4E2D\U0001F600", "\xD6\xD0\x94\x39\xFC\x36", 0, u"\u4E2D\U0001F600"},
  };
  Ref<clsLSSerializer> serializer = clsImplementationLS::Global().CreateLSSerializer();
  WriteOptions options;
  options.Html5 = true;
  for (const UnencodableCase& c : cases) {
    SCOPED_TRACE(c.encoding);
    Ref<clsDocument> doc = clsImplementationLS::Global().CreateLSParser()->ParseString(u"<p></p>");
    Ref<clsElement> p = doc->GetElementsByTagName(u"p")->Item(0);
    p->AppendChild(doc->CreateTextNode(c.text));
    options.OutputEncoding = FromUtf8(c.encoding);
    serializer->Options(options);
    const std::string written = serializer->WriteToBytes(p);
    EXPECT_EQ(written, c.written);
    EXPECT_EQ(serializer->UnencodableCharacters(), c.references);
    EXPECT_EQ(serializer->UnencodableInRawText(), 0u);

    Ref<clsParser> parser = DetectingParser(true);
    parser->CallerEncoding(serializer->WrittenEncoding());
    EXPECT_EQ(FirstText(*parser->ParseBytes(written), u"body"), c.readBack);
  }
}

TEST(OutputEncoding, ReferencesWhereTheyReadBackAsTextAreCountedApart) {
  // Comments and raw text take references as they stand; so do names in the forms browsers read.
  const std::u16string markup = u"<p title='\u2713'>\u2713</p><!--\u2713--><script>\u2713\U0001F600</script>";
  Ref<clsParser> parser = clsImplementationLS::Global().CreateLSParser();
  parser->Mode(ParserMode_Html5);
  Ref<clsDocument> doc = parser->ParseString(markup);
  Ref<clsLSSerializer> serializer = clsImplementationLS::Global().CreateLSSerializer();
  serializer->OutputEncoding(u"windows-1252");

  WriteOptions html5;
  html5.Html5 = true;
  html5.OutputEncoding = u"windows-1252";
  serializer->Options(html5);
  EXPECT_NE(serializer->WriteToBytes(doc).find("<!--&#10003;--><script>&#10003;&#128512;</script>"), std::string::npos);
  EXPECT_EQ(serializer->UnencodableCharacters(), 5u);
  EXPECT_EQ(serializer->UnencodableInRawText(), 3u);

  // The described form writes the characters below 32768 as references itself, in text and script alike.
  serializer->Options(WriteOptions{});
  serializer->OutputEncoding(u"windows-1252");
  EXPECT_NE(serializer->WriteToBytes(doc).find("<!--&#10003;--><script>&#10003;&#128512;</script>"), std::string::npos);
  EXPECT_EQ(serializer->UnencodableCharacters(), 2u);
  EXPECT_EQ(serializer->UnencodableInRawText(), 1u);

  // Names: an element name the encoding cannot hold.
  Ref<clsDocument> named = parser->ParseString(u"<x-\u2713>a</x-\u2713>");
  serializer->Options(html5);
  EXPECT_NE(serializer->WriteToBytes(named).find("<x-&#10003;>a</x-&#10003;>"), std::string::npos);
  EXPECT_EQ(serializer->UnencodableInRawText(), 2u);
}

TEST(OutputEncoding, UnknownLabelsAreRefused) {
  Ref<clsLSSerializer> serializer = clsImplementationLS::Global().CreateLSSerializer();
  Ref<clsDocument> doc = Parse("<p>a</p>");
  serializer->OutputEncoding(u" Shift_JIS ");
  EXPECT_EQ(ErrorOf([&] { serializer->OutputEncoding(u"utf-7"); }), 5);
  EXPECT_EQ(serializer->OutputEncoding(), u"Shift_JIS");
  WriteOptions options;
  options.OutputEncoding = u"no such encoding";
  serializer->Options(options);
  EXPECT_EQ(ErrorOf([&] { serializer->WriteToBytes(doc); }), 5);
  EXPECT_EQ(serializer->WrittenEncoding(), u"");
  serializer->OutputEncoding(u"");
  EXPECT_EQ(serializer->WriteToBytes(doc), "<p>a</p>");
  EXPECT_EQ(serializer->WrittenEncoding(), u"UTF-8");
}

}  // namespace
}  // namespace brindle::test
