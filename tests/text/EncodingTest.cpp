// Encodings of pages: labels, detection (byte order mark, caller, <meta> prescan, fallback) and the decoders.

#include <brindle/platform/Charset.h>
#include <brindle/text/Encoding.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace brindle::test {
namespace {

using namespace encoding;

// ---- Labels ----

TEST(EncodingLabels, ResolveAsTheEncodingStandardSays) {
  // Each case pairs a label with the name that Name(FromLabel(label)) must give. Blanks at both
  // ends and letter case are ignored, and several labels fold into one encoding: "latin1",
  // "ascii", "ISO-8859-1" and "us-ascii" all give windows-1252.
  const struct {
    const char* label;
    const char* name;
  } cases[] = {
      {"utf-8", "UTF-8"},
      {"UTF8", "UTF-8"},
      {" \t unicode-1-1-utf-8\n", "UTF-8"},
      {"latin1", "windows-1252"},
      {"ascii", "windows-1252"},
      {"ISO-8859-1", "windows-1252"},
      {"us-ascii", "windows-1252"},
      {"iso8859-2", "ISO-8859-2"},
      {"x-sjis", "Shift_JIS"},
      {"shift_jis", "Shift_JIS"},
      {"ms932", "Shift_JIS"},
      {"euc-kr", "EUC-KR"},
      {"ks_c_5601-1987", "EUC-KR"},
      {"gb2312", "GBK"},
      {"GB18030", "gb18030"},
      {"big5-hkscs", "Big5"},
      {"csiso2022jp", "ISO-2022-JP"},
      {"iso-8859-8-i", "ISO-8859-8-I"},
      {"logical", "ISO-8859-8-I"},
      {"visual", "ISO-8859-8"},
      {"utf-16", "UTF-16LE"},
      {"unicodefffe", "UTF-16BE"},
      {"x-user-defined", "x-user-defined"},
      {"iso-2022-kr", "replacement"},
      {"koi8-ru", "KOI8-U"},
      {"x-mac-ukrainian", "x-mac-cyrillic"},
      {"tis-620", "windows-874"},
  };
  // Comparing names checks FromLabel and Name together, and a failure prints the label that went
  // wrong.
  for (const auto& c : cases) EXPECT_EQ(Name(FromLabel(c.label)), c.name) << c.label;
}

// FromLabel returns Enc_Count for a label it does not know. Empty and all-blank input, a control
// byte after a valid label, an inner space and an over-long label all fail. Blanks are trimmed
// only at the ends, and what is left must match a known label exactly.
TEST(EncodingLabels, UnknownLabelsNameNothing) {
  for (const char* label : {"", "  ", "utf-7", "utf 8", "latin-1", "iso-8859-1x", "x-sjis\x01",
                            "a-label-that-is-far-longer-than-any-label-in-the-table"})
    EXPECT_EQ(FromLabel(label), Enc_Count) << label;
}

// ---- Detection (the html5lib encoding cases run through the parser: tests/ls/EncodingOptionTest.cpp) ----

TEST(EncodingDetection, OrderAndSources) {
  // Each case gives the input bytes, the encoding the caller passes (Enc_Count for none), the
  // expected name, the source that decided it, and how many leading bytes are a byte order mark.
  const struct {
    std::string bytes;
    EncodingId caller;
    const char* name;
    Source source;
    // In these cases bomLength is non-zero only for a byte order mark: 3 bytes for UTF-8 and 2 for
    // either UTF-16 order.
    size_t bomLength;
  } cases[] = {
      {"\xEF\xBB\xBF<meta charset=latin1>", Enc_Shift_JIS, "UTF-8", Source::ByteOrderMark, 3},
      {"\xFF\xFE<\0p\0>\0", Enc_Count, "UTF-16LE", Source::ByteOrderMark, 2},
      {"\xFE\xFF\0<\0p\0>", Enc_Count, "UTF-16BE", Source::ByteOrderMark, 2},
      {"<meta charset=latin1>", Enc_Shift_JIS, "Shift_JIS", Source::Caller, 0},
      {"<meta charset=latin1>", Enc_Count, "windows-1252", Source::MetaPrescan, 0},
      {"<meta charset=x-user-defined>", Enc_Count, "windows-1252", Source::MetaPrescan, 0},
      {"<meta charset=utf-16be>", Enc_Count, "UTF-8", Source::MetaPrescan, 0},
      {"<p>caf\xC3\xA9</p>", Enc_Count, "UTF-8", Source::Fallback, 0},
      {"<p>caf\xE9</p>", Enc_Count, "windows-1252", Source::Fallback, 0},
      {"<p>caf\xC3\xA9 \xE9</p>", Enc_Count, "windows-1252", Source::Fallback, 0},
      {"<p>\xED\xA0\x80</p>", Enc_Count, "windows-1252", Source::Fallback, 0},  // a surrogate is no UTF-8
      {"<p>plain</p>", Enc_Count, "windows-1252", Source::Fallback, 0},
      {"", Enc_Count, "windows-1252", Source::Fallback, 0},
  };
  // The cases fix the order of precedence. A byte order mark beats the caller, so a UTF-8 BOM wins
  // over a Shift_JIS caller. The caller beats the meta prescan, and the prescan beats the
  // fallback. A meta naming x-user-defined gives windows-1252, and one naming UTF-16BE gives
  // UTF-8. The fallback picks UTF-8 only for well-formed non-ASCII UTF-8; plain ASCII and empty
  // input give windows-1252.
  for (const auto& c : cases) {
    const Detection d = Detect(c.bytes, c.caller);
    EXPECT_EQ(Name(d.id), c.name) << c.bytes;
    EXPECT_EQ(d.source, c.source) << c.bytes;
    EXPECT_EQ(d.bomLength, c.bomLength) << c.bytes;
  }
  // SourceName turns a Source into words; two of its values are pinned here.
  EXPECT_EQ(SourceName(Source::MetaPrescan), "meta prescan");
  EXPECT_EQ(SourceName(Source::ByteOrderMark), "byte order mark");
}

// The tag is 21 bytes long. After 1003 spaces its last byte is byte 1024, so it is found. One more
// space pushes that byte to 1025, and Prescan returns Enc_Count.
TEST(EncodingDetection, PrescanReadsOnlyTheFirst1024Bytes) {
  const std::string meta = "<meta charset=koi8-r>";
  EXPECT_EQ(Prescan(std::string(1024 - meta.size(), ' ') + meta), Enc_KOI8_R);
  EXPECT_EQ(Prescan(std::string(1025 - meta.size(), ' ') + meta), Enc_Count);
  // Comments and the attributes of other tags are skipped, quotes and all.
  EXPECT_EQ(Prescan("<!-- <meta charset=koi8-r> --><meta charset=koi8-u>"), Enc_KOI8_U);
  // "<!-->" ends the comment at once, because its "-->" may overlap the opening "<!--". The meta
  // after it is therefore read.
  EXPECT_EQ(Prescan("<!--><meta charset=koi8-u>"), Enc_KOI8_U);
  // A quoted attribute value of another tag is skipped whole, so markup inside title= is never
  // taken for a tag.
  EXPECT_EQ(Prescan("<p title='<meta charset=koi8-r>'><meta charset=koi8-u>"), Enc_KOI8_U);
  // A content pragma counts only with http-equiv, and the first of two charset attributes wins.
  EXPECT_EQ(Prescan("<meta content='text/html; charset=koi8-r'><meta charset=koi8-u>"), Enc_KOI8_U);
  // When a tag carries charset twice, only the first one counts.
  EXPECT_EQ(Prescan("<meta charset=koi8-r charset=koi8-u>"), Enc_KOI8_R);
  // Tag and attribute names are matched case-insensitively, and spaces around '=' and quotes
  // around the label are allowed. The alias SJIS resolves to Shift_JIS.
  EXPECT_EQ(Prescan("<META HTTP-EQUIV=content-type CONTENT=\"text/html;charset = 'SJIS'\">"), Enc_Shift_JIS);
  // An unknown label in charset hides a later content pragma of the same tag.
  EXPECT_EQ(Prescan("<meta charset=nonsense http-equiv=content-type content='charset=koi8-r'>"), Enc_Count);
}

// FromMetaContent finds "charset", skips spaces and '=', and reads the label. A quoted label must
// be closed and is taken whole. An unquoted label stops at ';'. A "charset" not followed by '=' is
// passed over in favour of a later one.
TEST(EncodingDetection, MetaContentValues) {
  const struct {
    const char* content;
    EncodingId id;
  } cases[] = {
      {"text/html; charset=koi8-r", Enc_KOI8_R},
      {"text/html;CHARSET = \"koi8-r\"", Enc_KOI8_R},
      {"charset='koi8-r;x'", Enc_Count},  // the quoted label is all of it
      {"charset='koi8-r", Enc_Count},     // an unclosed quote
      {"charsetx charset=koi8-u", Enc_KOI8_U},
      {"charset=koi8-u;charset=koi8-r", Enc_KOI8_U},
      {"charset=", Enc_Count},
      {"text/html", Enc_Count},
  };
  for (const auto& c : cases) EXPECT_EQ(FromMetaContent(c.content), c.id) << c.content;
}

// ---- Decoders ----

struct Decoded {
  // The decoded UTF-16 text.
  std::u16string text;
  // What DecodeText returns. In every case below it equals the number of U+FFFD characters
  // written.
  size_t errors;
};

// Returns the text and the count together, so one call can check both.
Decoded Decode(EncodingId id, std::string_view bytes) {
  Decoded d;
  d.errors = DecodeText(id, bytes, d.text);
  return d;
}

// A truncated but valid prefix such as E2 82 is one ill-formed part and gives one U+FFFD. Bytes
// that cannot start any valid sequence each give their own: the overlong C0, the surrogate lead ED
// A0, and F4 90, which is above U+10FFFF. The last case hides a stray byte between runs of 40 and
// 20 ASCII bytes.
TEST(EncodingDecoders, Utf8ReplacesEachMaximalIllFormedPart) {
  const struct {
    std::string bytes;
    std::u16string text;
    size_t errors;
  } cases[] = {
      {"a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", u"a\u00E9\u20AC\U0001F600", 0},
      {"\xC3", u"\uFFFD", 1},
      {"\xE2\x82", u"\uFFFD", 1},  // a truncated sequence is one part
      {"\xE2\x82x", u"\uFFFDx", 1},
      {"\xC0\xAF", u"\uFFFD\uFFFD", 2},                      // overlong: no byte starts a valid sequence
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD", 3},            // a surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD", 4},  // above U+10FFFF
      {"\xFF\xFEok", u"\uFFFD\uFFFDok", 2},
      {std::string(40, 'x') + "\x80" + std::string(20, 'y'),
       std::u16string(40, u'x') + u"\uFFFD" + std::u16string(20, u'y'), 1},
  };
  for (const auto& c : cases) {
    const Decoded d = Decode(Enc_UTF_8, c.bytes);
    EXPECT_EQ(d.text, c.text) << c.bytes;
    EXPECT_EQ(d.errors, c.errors) << c.bytes;
  }
}

TEST(EncodingDecoders, Utf16BothByteOrders) {
  // Little-endian: 3D D8 is 0xD83D and 00 DE is 0xDE00, a surrogate pair that together make
  // U+1F600.
  EXPECT_EQ(Decode(Enc_UTF_16LE, std::string("a\0\x3D\xD8\x00\xDE", 6)).text, u"a\U0001F600");
  EXPECT_EQ(Decode(Enc_UTF_16BE, std::string("\0a\xD8\x3D\xDE\x00", 6)).text, u"a\U0001F600");
  // 00 DC is a lone low surrogate and gives U+FFFD. "a\0" is 'a', and the odd last byte 'b' cannot
  // form a code unit, so it gives a second U+FFFD. That makes two errors.
  const Decoded lone = Decode(Enc_UTF_16LE, std::string("\x00\xDC"
                                                        "a\0"
                                                        "b",
                                                        5));
  EXPECT_EQ(lone.text, u"\uFFFDa\uFFFD");
  EXPECT_EQ(lone.errors, 2u);
}

// Bytes 0x81, 0x8D, 0x8F, 0x90 and 0x9D decode without error to the C1 control of the same value.
// Other bytes in 0x80-0x9F give typographic characters, such as 0x80 to U+20AC.
TEST(EncodingDecoders, Windows1252MapsEveryByte) {
  const struct {
    unsigned char byte;
    char16_t ch;
  } cases[] = {{0x80, 0x20AC}, {0x81, 0x0081}, {0x8A, 0x0160}, {0x8D, 0x008D}, {0x8F, 0x008F}, {0x90, 0x0090},
               {0x92, 0x2019}, {0x9D, 0x009D}, {0x9F, 0x0178}, {0xA0, 0x00A0}, {0xE9, 0x00E9}, {0xFF, 0x00FF}};
  for (const auto& c : cases) {
    const Decoded d = Decode(Enc_windows_1252, std::string(1, static_cast<char>(c.byte)));
    EXPECT_EQ(d.text, std::u16string(1, c.ch)) << std::hex << int(c.byte);
    EXPECT_EQ(d.errors, 0u);
  }
  // Every byte, 0x00 to 0xFF, is fed in one input.
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  // Each byte must give exactly one code unit, so 256 bytes give 256 units and none are dropped or
  // paired.
  EXPECT_EQ(Decode(Enc_windows_1252, all).text.size(), 256u);
}

// ASCII bytes are kept as they are. A high byte b maps to U+F780 + (b - 0x80), so 0x80 gives
// U+F780 and 0xFF gives U+F7FF, with no errors.
TEST(EncodingDecoders, UserDefinedMapsHighBytesToThePrivateUseArea) {
  for (int b = 0; b < 256; ++b) {
    const Decoded d = Decode(Enc_x_user_defined, std::string(1, static_cast<char>(b)));
    EXPECT_EQ(d.text, std::u16string(1, static_cast<char16_t>(b < 0x80 ? b : 0xF780 + b - 0x80))) << b;
    EXPECT_EQ(d.errors, 0u);
  }
}

// The two names must decode every high byte alike. Pinning 0xE0 to Hebrew alef stops both from
// agreeing on a wrong answer.
TEST(EncodingDecoders, Iso8859_8_IIsIso8859_8) {
  for (int b = 0x80; b < 0x100; ++b) {
    const std::string byte(1, static_cast<char>(b));
    EXPECT_EQ(Decode(Enc_ISO_8859_8_I, byte).text, Decode(Enc_ISO_8859_8, byte).text) << b;
  }
  EXPECT_EQ(Decode(Enc_ISO_8859_8_I, "\xE0").text, u"\u05D0");
}

// The single-byte encodings that the next two tests walk through. ISO-8859-8-I and x-user-defined
// are not in this list.
const EncodingId kSingleByte[] = {
    Enc_IBM866,       Enc_ISO_8859_2,   Enc_ISO_8859_3,    Enc_ISO_8859_4,   Enc_ISO_8859_5,   Enc_ISO_8859_6,
    Enc_ISO_8859_7,   Enc_ISO_8859_8,   Enc_ISO_8859_10,   Enc_ISO_8859_13,  Enc_ISO_8859_14,  Enc_ISO_8859_15,
    Enc_ISO_8859_16,  Enc_KOI8_R,       Enc_KOI8_U,        Enc_macintosh,    Enc_windows_874,  Enc_windows_1250,
    Enc_windows_1251, Enc_windows_1252, Enc_windows_1253,  Enc_windows_1254, Enc_windows_1255, Enc_windows_1256,
    Enc_windows_1257, Enc_windows_1258, Enc_x_mac_cyrillic};

TEST(EncodingDecoders, SingleByteKnownCharacters) {
  const struct {
    EncodingId id;
    unsigned char byte;
    char16_t ch;
  } cases[] = {
      {Enc_IBM866, 0x80, 0x0410},       {Enc_ISO_8859_2, 0xA1, 0x0104},     {Enc_ISO_8859_3, 0xA1, 0x0126},
      {Enc_ISO_8859_4, 0xA1, 0x0104},   {Enc_ISO_8859_5, 0xB0, 0x0410},     {Enc_ISO_8859_6, 0xC7, 0x0627},
      {Enc_ISO_8859_7, 0xC1, 0x0391},   {Enc_ISO_8859_8, 0xE0, 0x05D0},     {Enc_ISO_8859_10, 0xA1, 0x0104},
      {Enc_ISO_8859_13, 0xA1, 0x201D},  {Enc_ISO_8859_14, 0xA1, 0x1E02},    {Enc_ISO_8859_15, 0xA4, 0x20AC},
      {Enc_ISO_8859_16, 0xA1, 0x0104},  {Enc_KOI8_R, 0xC1, 0x0430},         {Enc_KOI8_U, 0xA4, 0x0454},
      {Enc_macintosh, 0x80, 0x00C4},    {Enc_windows_874, 0xA1, 0x0E01},    {Enc_windows_1250, 0x8A, 0x0160},
      {Enc_windows_1251, 0xC0, 0x0410}, {Enc_windows_1253, 0xC1, 0x0391},   {Enc_windows_1254, 0xD0, 0x011E},
      {Enc_windows_1255, 0xE0, 0x05D0}, {Enc_windows_1256, 0xC7, 0x0627},   {Enc_windows_1257, 0xC0, 0x0104},
      {Enc_windows_1258, 0xC3, 0x0102}, {Enc_x_mac_cyrillic, 0x80, 0x0410},
  };
  for (const auto& c : cases) {
    if (!CanDecode(c.id)) continue;  // a system without the converter reads the byte as undecodable
    EXPECT_EQ(Decode(c.id, std::string(1, static_cast<char>(c.byte))).text, std::u16string(1, c.ch))
        << Name(c.id) << " " << std::hex << int(c.byte);
  }
}

// For every encoding in the list, bytes 0x00-0x7F must come back unchanged. Each high byte must
// give exactly one unit: either U+FFFD with one error, or a non-ASCII character that no other byte
// of the same encoding gives. The set of seen characters starts empty for each encoding.
TEST(EncodingDecoders, SingleByteEncodingsKeepAsciiAndMapHighBytesToDistinctCharacters) {
  for (const EncodingId id : kSingleByte) {
    ASSERT_TRUE(CanDecode(id)) << Name(id);
    std::string ascii;
    for (int b = 0; b < 0x80; ++b) ascii.push_back(static_cast<char>(b));
    std::u16string expected(ascii.begin(), ascii.end());
    EXPECT_EQ(Decode(id, ascii).text, expected) << Name(id);
    std::set<char16_t> seen;
    for (int b = 0x80; b < 0x100; ++b) {
      const Decoded d = Decode(id, std::string(1, static_cast<char>(b)));
      ASSERT_EQ(d.text.size(), 1u) << Name(id) << " " << b;
      if (d.text[0] == u'\uFFFD') {
        EXPECT_EQ(d.errors, 1u) << Name(id) << " " << b;
        continue;
      }
      EXPECT_EQ(d.errors, 0u);
      // A high byte that decoded to an ASCII character would read like markup, so each one must
      // land at or above U+0080.
      EXPECT_GE(d.text[0], 0x80) << Name(id) << " " << b;
      EXPECT_TRUE(seen.insert(d.text[0]).second) << Name(id) << " maps two bytes to U+" << std::hex << int(d.text[0]);
    }
  }
}

TEST(EncodingDecoders, SingleByteEncodingsRoundTripEveryByteTheyMap) {
  // The library's encoder writes every character a byte decodes to back as that byte.
  for (const EncodingId id : kSingleByte) {
    for (int b = 0x80; b < 0x100; ++b) {
      const std::string byte(1, static_cast<char>(b));
      const Decoded d = Decode(id, byte);
      // A byte that decoded to U+FFFD has no character to write back, so it is skipped.
      if (d.text == u"\uFFFD") continue;
      std::string back;
      // EncodeText is expected to return 0 here, and its output must be exactly the one original
      // byte.
      EXPECT_EQ(EncodeText(id, d.text, back), 0u) << Name(id) << " " << std::hex << b;
      EXPECT_EQ(back, byte) << Name(id) << " " << std::hex << b;
    }
  }
}

TEST(EncodingDecoders, Windows1258KeepsCombiningMarksApart) {
  // 0xEC decodes to the combining acute U+0301 and stays a separate unit; it is not composed with
  // the preceding U+00EA. 0xD0 gives U+0110, and 0x81 gives U+0081.
  EXPECT_EQ(Decode(Enc_windows_1258, "\xEA\xEC\xD0\x81").text, u"\u00EA\u0301\u0110\u0081");
}

// In the run cases, Shift_JIS 0x83 followed by 'A' (0x41) forms U+30A2 and leaves 19 'A'. A space
// cannot be a trail byte, so it gives U+FFFD and is read again as a space. Twenty 0x30 bytes under
// ESC $ B form ten pairs, each U+65ED. A lead byte at the very end, as in CC 83, gives one U+FFFD.
TEST(EncodingDecoders, MultiByteKnownCharacters) {
  const struct {
    EncodingId id;
    std::string bytes;
    std::u16string text;
    size_t errors;
  } cases[] = {
      // 0xCC is a half-width katakana of its own in Shift_JIS, so 0x83 starts the next character.
      {Enc_Shift_JIS, "\xCC\x83\x41", u"\uFF8C\u30A2", 0},
      {Enc_Shift_JIS, "\x88\x9F", u"\u4E9C", 0},
      {Enc_Shift_JIS, "\x87\x40", u"\u2460", 0},  // a code page 932 extension
      {Enc_Shift_JIS, "\xCC\x83", u"\uFF8C\uFFFD", 1},
      {Enc_EUC_JP, "\xB0\xA1", u"\u4E9C", 0},
      {Enc_ISO_2022_JP, "a\x1B$B\x30\x21\x1B(Bb", u"a\u4E9Cb", 0},
      {Enc_GBK, "\xD6\xD0", u"\u4E2D", 0},
      {Enc_gb18030, "\xD6\xD0\x81\x30\x81\x30", u"\u4E2D\u0080", 0},
      {Enc_Big5, "\xA4\xA4", u"\u4E2D", 0},
      {Enc_EUC_KR, "\xB0\xA1\x81\x41", u"\uAC00\uAC02", 0},  // the second one is a code page 949 extension
      {Enc_Shift_JIS,
       "a\xFF"
       "b",
       u"a\uFFFDb", 1},
      {Enc_EUC_KR, "\xB0", u"\uFFFD", 1},
      // Long runs of ASCII are read apart from the characters around them; a trail byte that starts one stays
      // with its lead byte, and one that cannot be a trail byte is read as itself.
      {Enc_Shift_JIS, "\x83" + std::string(20, 'A') + "\x88\x9F", u"\u30A2" + std::u16string(19, u'A') + u"\u4E9C", 0},
      {Enc_Shift_JIS, "\x83" + std::string(20, ' '), u"\uFFFD" + std::u16string(20, u' '), 1},
      {Enc_gb18030, "\x81\x30\x81\x30" + std::string(20, '0'), u"\u0080" + std::u16string(20, u'0'), 0},
      {Enc_ISO_2022_JP, "\x1B$B" + std::string(20, '\x30') + "\x1B(B", std::u16string(10, u'\u65ED'), 0},
  };
  // Encodings this system cannot decode are skipped, as in the single-byte test.
  for (const auto& c : cases) {
    if (!CanDecode(c.id)) continue;
    const Decoded d = Decode(c.id, c.bytes);
    EXPECT_EQ(d.text, c.text) << Name(c.id) << " " << c.bytes;
    EXPECT_EQ(d.errors, c.errors) << Name(c.id) << " " << c.bytes;
  }
}

// Any non-empty input gives exactly one U+FFFD and one error, whatever its length, while empty
// input gives empty text.
TEST(EncodingDecoders, ReplacementEncodingGivesOneReplacementCharacter) {
  const Decoded d = Decode(Enc_replacement, "<p>anything</p>");
  EXPECT_EQ(d.text, u"\uFFFD");
  EXPECT_EQ(d.errors, 1u);
  EXPECT_EQ(Decode(Enc_replacement, "").text, u"");
}

}  // namespace
}  // namespace brindle::test
