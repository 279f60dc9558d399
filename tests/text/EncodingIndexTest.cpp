// Every decoder against the Encoding Standard's index tables (indexes.json): each byte of each single-byte
// encoding, and each pointer of each double-byte index written as the bytes its decoder reads, gives the index's
// character, or one U+FFFD where the index has none (with an ASCII trail byte read again on its own).

#include <brindle/platform/Charset.h>
#include <brindle/text/Encoding.h>

#include "EncodingIndexes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace brindle::test {
namespace {

using namespace encoding;

std::u16string Utf16(long cp) {
  if (cp < 0x10000) return std::u16string(1, static_cast<char16_t>(cp));
  cp -= 0x10000;
  return {static_cast<char16_t>(0xD800 + (cp >> 10)), static_cast<char16_t>(0xDC00 + (cp & 0x3FF))};
}

std::string Bytes(std::initializer_list<long> values) {
  std::string out;
  for (const long v : values) out.push_back(static_cast<char>(v));
  return out;
}

// Decodes `bytes` and counts (and reports the first few of) the results that are not `want`.
struct Checker {
  EncodingId id;
  int failures = 0;
  void operator()(const std::string& bytes, const std::u16string& want, long pointer) {
    std::u16string got;
    DecodeText(id, bytes, got);
    if (got == want) return;
    if (++failures <= 5) {
      std::ostringstream text;
      text << Name(id) << " pointer " << pointer << ": want";
      for (const char16_t c : want) text << ' ' << std::hex << int(c);
      text << ", got";
      for (const char16_t c : got) text << ' ' << std::hex << int(c);
      ADD_FAILURE() << text.str();
    }
  }
};

// What a double-byte decoder gives for a pointer whose index entry is `value`, read from a trail byte `trail`.
std::u16string Expected(long value, unsigned trail) {
  if (value >= 0) return Utf16(value);
  std::u16string error = u"\uFFFD";
  if (trail < 0x80) error.push_back(static_cast<char16_t>(trail));
  return error;
}

class EncodingIndex : public ::testing::Test {
 protected:
  void SetUp() override {
    if (LoadIndexes().empty()) GTEST_SKIP() << "no indexes.json under BRINDLE_ENCODING_REFERENCE_DIR";
  }
  const std::vector<long>& Index(const char* name) { return LoadIndexes().at(name); }
};

TEST_F(EncodingIndex, SingleByteEncodingsMatchTheirIndexes) {
  for (const auto& [name, values] : LoadIndexes()) {
    if (values.size() != 128) continue;
    const EncodingId id = FromLabel(name);
    ASSERT_NE(id, Enc_Count) << name;
    ASSERT_TRUE(CanDecode(id)) << name;
    Checker check{id};
    for (long b = 0; b < 128; ++b) check(Bytes({0x80 + b}), values[b] < 0 ? u"\uFFFD" : Utf16(values[b]), b);
    EXPECT_EQ(check.failures, 0) << name;
  }
}

TEST_F(EncodingIndex, ShiftJisMatchesJis0208) {
  const std::vector<long>& jis = Index("jis0208");
  Checker check{Enc_Shift_JIS};
  for (long p = 0; p < static_cast<long>(jis.size()); ++p) {
    const long lead = p / 188, trail = p % 188;
    const std::string bytes = Bytes({lead + (lead < 0x1F ? 0x81 : 0xC1), trail + (trail < 0x3F ? 0x40 : 0x41)});
    // Pointers 8836-10715 are the private-use area, whatever the index says.
    const long value = p >= 8836 && p <= 10715 ? 0xE000 + p - 8836 : jis[p];
    check(bytes, Expected(value, static_cast<unsigned char>(bytes[1])), p);
  }
  check(Bytes({0x80}), u"\u0080", -1);
  check(Bytes({0xA1}), u"\uFF61", -1);
  check("\\~", u"\\~", -1);
  EXPECT_EQ(check.failures, 0);
}

TEST_F(EncodingIndex, EucJpAndIso2022JpMatchJis0208AndJis0212) {
  const std::vector<long>&jis = Index("jis0208"), &jis12 = Index("jis0212");
  Checker euc{Enc_EUC_JP}, iso{Enc_ISO_2022_JP};
  for (long p = 0; p < 94 * 94; ++p) {
    const long lead = p / 94, trail = p % 94;
    const long value = p < static_cast<long>(jis.size()) ? jis[p] : -1;
    const std::u16string want = value < 0 ? u"\uFFFD" : Utf16(value);
    euc(Bytes({lead + 0xA1, trail + 0xA1}), want, p);
    iso("\x1B$B" + Bytes({lead + 0x21, trail + 0x21}) + "\x1B(B", want, p);
    const long value12 = p < static_cast<long>(jis12.size()) ? jis12[p] : -1;
    euc(Bytes({0x8F, lead + 0xA1, trail + 0xA1}), value12 < 0 ? u"\uFFFD" : Utf16(value12), p);
  }
  for (long b = 0xA1; b <= 0xDF; ++b) {
    euc(Bytes({0x8E, b}), Utf16(0xFF61 + b - 0xA1), b);
    iso("\x1B(I" + Bytes({b - 0x80}), Utf16(0xFF61 + b - 0xA1), b);
  }
  iso("\x1B(J\\~", u"\u00A5\u203E", -1);
  EXPECT_EQ(euc.failures, 0);
  EXPECT_EQ(iso.failures, 0);
}

TEST_F(EncodingIndex, Gb18030AndGbkMatchGb18030AndItsRanges) {
  const std::vector<long>& gb = Index("gb18030");
  for (const EncodingId id : {Enc_gb18030, Enc_GBK}) {
    Checker check{id};
    for (long p = 0; p < static_cast<long>(gb.size()); ++p) {
      const long trail = p % 190 + (p % 190 < 0x3F ? 0x40 : 0x41);
      check(Bytes({p / 190 + 0x81, trail}), Expected(gb[p], static_cast<unsigned>(trail)), p);
    }
    check(Bytes({0x80}), u"\u20AC", -1);
    EXPECT_EQ(check.failures, 0) << Name(id);
  }
  // Four-byte sequences: pointers from the ranges table (a few in each range), and past U+FFFF.
  const auto fourBytes = [](long p) {
    const long b4 = p % 10, b3 = p / 10 % 126, b2 = p / 1260 % 10, b1 = p / 12600;
    return Bytes({b1 + 0x81, b2 + 0x30, b3 + 0x81, b4 + 0x30});
  };
  const std::vector<long>& ranges = Index("gb18030-ranges");
  Checker check{Enc_gb18030};
  for (size_t k = 0; k + 1 < ranges.size(); k += 2) {
    // Pointers past 39419 name nothing until 189000, which starts the supplementary planes (checked below).
    const long first = ranges[k], next = std::min(k + 3 < ranges.size() ? ranges[k + 2] : 39420, 39420L);
    for (long p = first; p < next; p += std::max(1L, (next - first) / 5))
      check(fourBytes(p), p == 7457 ? u"\uE7C7" : Utf16(ranges[k + 1] + p - first), p);
  }
  for (long p = 189000; p < 189000 + 0x100000; p += 4099) check(fourBytes(p), Utf16(0x10000 + p - 189000), p);
  EXPECT_EQ(check.failures, 0);
}

TEST_F(EncodingIndex, Big5AndEucKrMatchTheirIndexes) {
  const std::vector<long>& big5 = Index("big5");
  Checker b5{Enc_Big5};
  // Four pointers stand for a letter and a combining mark.
  const std::map<long, std::u16string> pairs = {
      {1133, u"\u00CA\u0304"}, {1135, u"\u00CA\u030C"}, {1164, u"\u00EA\u0304"}, {1166, u"\u00EA\u030C"}};
  for (long p = 0; p < static_cast<long>(big5.size()); ++p) {
    const long trail = p % 157 + (p % 157 < 0x3F ? 0x40 : 0x62);
    const auto pair = pairs.find(p);
    b5(Bytes({p / 157 + 0x81, trail}), pair != pairs.end() ? pair->second : Expected(big5[p], trail), p);
  }
  EXPECT_EQ(b5.failures, 0);
  const std::vector<long>& kr = Index("euc-kr");
  Checker euc{Enc_EUC_KR};
  for (long p = 0; p < static_cast<long>(kr.size()); ++p) {
    const long trail = p % 190 + 0x41;
    euc(Bytes({p / 190 + 0x81, trail}), Expected(kr[p], trail), p);
  }
  EXPECT_EQ(euc.failures, 0);
}

// A broken sequence takes its trail byte unless that is ASCII, which is read again; markup after it survives.
TEST_F(EncodingIndex, BrokenSequencesGiveOneReplacementEach) {
  const struct {
    EncodingId id;
    std::string bytes;
    std::u16string text;
  } cases[] = {
      {Enc_Shift_JIS, "\x81\xAD<", u"\uFFFD<"},
      {Enc_Shift_JIS, "\x81<", u"\uFFFD<"},
      {Enc_EUC_JP, "\x8F\xA1\xA1<", u"\uFFFD<"},
      {Enc_EUC_JP, "\x8F\xA1<", u"\uFFFD<"},
      {Enc_EUC_KR, "\xA2\xE8<p>", u"\uFFFD<p>"},
      {Enc_Big5, "\x80<", u"\uFFFD<"},
      {Enc_gb18030, "\x81\x30\x81<", u"\uFFFD0\uFFFD<"},
      {Enc_ISO_2022_JP, "\x1B$B\x30\x1B(Bx", u"\uFFFDx"},
      {Enc_ISO_2022_JP, "\x1B$B\x1B(Bx", u"\uFFFDx"},
      {Enc_ISO_2022_JP, "\x1B$Ax", u"\uFFFD$Ax"},
      {Enc_ISO_2022_JP, "a\x0E", u"a\uFFFD"},
  };
  for (const auto& c : cases) {
    std::u16string got;
    DecodeText(c.id, c.bytes, got);
    EXPECT_EQ(got, c.text) << Name(c.id) << " " << c.bytes;
  }
}

}  // namespace
}  // namespace brindle::test
