// Broken byte sequences in the multi-byte encodings, wherever they stand: at the start, in the middle or at the end
// of the input, before a long run of ASCII or after a long stretch of characters (where the decoders hand the
// bytes on in parts), and right before another broken sequence. Each input is decoded as a reference decoder
// reads it, written here step by step after the Encoding Standard's decoders with the index tables of
// indexes.json: the same characters, the same U+FFFD for each error, and the bytes after a broken sequence read
// again where the standard's decoder puts them back.

#include <brindle/platform/Charset.h>
#include <brindle/text/Encoding.h>

#include "EncodingIndexes.h"

#include <gtest/gtest.h>

#include <deque>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

namespace brindle::test {
namespace {

using namespace encoding;

// The Encoding Standard's decoders of the multi-byte encodings, one handler call per byte read from a queue that
// the handler may put bytes back in front of.
class ReferenceDecoder {
 public:
  explicit ReferenceDecoder(EncodingId id) : id_(id) {}

  // The text of `bytes` and the number of errors in it.
  std::u16string Decode(const std::string& bytes, size_t& errors) {
    queue_.assign(bytes.begin(), bytes.end());
    for (int& b : queue_) b &= 0xFF;
    out_.clear();
    errors_ = 0;
    first_ = second_ = third_ = lead_ = 0;
    jis0212_ = false;
    state_ = outputState_ = Iso::Ascii;
    output_ = false;
    while (Handle(Read())) {
    }
    errors = errors_;
    return out_;
  }

 private:
  static constexpr int kEnd = -1;  // the end of the queue
  enum class Iso { Ascii, Roman, Katakana, LeadByte, TrailByte, EscapeStart, Escape };

  int Read() {
    if (queue_.empty()) return kEnd;
    const int b = queue_.front();
    queue_.pop_front();
    return b;
  }
  void Restore(std::initializer_list<int> bytes) { queue_.insert(queue_.begin(), bytes); }
  static bool In(int b, int lo, int hi) { return b >= lo && b <= hi; }
  static long At(const char* index, long pointer) {
    const std::vector<long>& values = LoadIndexes().at(index);
    return pointer >= 0 && pointer < static_cast<long>(values.size()) ? values[pointer] : -1;
  }
  static long Gb18030Range(long pointer) {
    if ((pointer > 39419 && pointer < 189000) || pointer > 1237575) return -1;
    if (pointer == 7457) return 0xE7C7;
    const std::vector<long>& ranges = LoadIndexes().at("gb18030-ranges");
    size_t k = 0;
    while (k + 2 < ranges.size() && ranges[k + 2] <= pointer) k += 2;
    return ranges[k + 1] + pointer - ranges[k];
  }
  // Each returns whether the decoder goes on (false: finished).
  bool Emit(long cp) {
    if (cp < 0) return Error();
    if (cp < 0x10000) {
      out_.push_back(static_cast<char16_t>(cp));
    } else {
      out_.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
      out_.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    }
    return true;
  }
  bool Error() {
    out_.push_back(u'\uFFFD');
    ++errors_;
    return true;
  }

  bool Handle(int byte) {
    switch (id_) {
      case Enc_GBK:
      case Enc_gb18030: return Gb18030(byte);
      case Enc_Big5: return Big5(byte);
      case Enc_EUC_JP: return EucJp(byte);
      case Enc_ISO_2022_JP: return Iso2022Jp(byte);
      case Enc_Shift_JIS: return ShiftJis(byte);
      case Enc_EUC_KR: return EucKr(byte);
      default: return false;
    }
  }

  bool Gb18030(int byte) {
    if (byte == kEnd) {
      if (first_ == 0 && second_ == 0 && third_ == 0) return false;
      first_ = second_ = third_ = 0;
      return Error();
    }
    if (third_ != 0) {
      if (!In(byte, 0x30, 0x39)) {
        Restore({second_, third_, byte});
        first_ = second_ = third_ = 0;
        return Error();
      }
      const long pointer =
          (first_ - 0x81) * (10L * 126 * 10) + (second_ - 0x30) * (10L * 126) + (third_ - 0x81) * 10L + byte - 0x30;
      first_ = second_ = third_ = 0;
      return Emit(Gb18030Range(pointer));
    }
    if (second_ != 0) {
      if (In(byte, 0x81, 0xFE)) {
        third_ = byte;
        return true;
      }
      Restore({second_, byte});
      first_ = second_ = 0;
      return Error();
    }
    if (first_ != 0) {
      if (In(byte, 0x30, 0x39)) {
        second_ = byte;
        return true;
      }
      const int leading = first_;
      first_ = 0;
      const int offset = byte < 0x7F ? 0x40 : 0x41;
      long cp = -1;
      if (In(byte, 0x40, 0x7E) || In(byte, 0x80, 0xFE)) cp = At("gb18030", (leading - 0x81) * 190L + byte - offset);
      if (cp >= 0) return Emit(cp);
      if (byte < 0x80) Restore({byte});
      return Error();
    }
    if (byte < 0x80) return Emit(byte);
    if (byte == 0x80) return Emit(0x20AC);
    if (In(byte, 0x81, 0xFE)) {
      first_ = byte;
      return true;
    }
    return Error();
  }

  bool Big5(int byte) {
    if (byte == kEnd) {
      if (lead_ == 0) return false;
      lead_ = 0;
      return Error();
    }
    if (lead_ != 0) {
      const int leading = lead_;
      lead_ = 0;
      long pointer = -1;
      const int offset = byte < 0x7F ? 0x40 : 0x62;
      if (In(byte, 0x40, 0x7E) || In(byte, 0xA1, 0xFE)) pointer = (leading - 0x81) * 157L + byte - offset;
      switch (pointer) {
        case 1133: return Emit(0xCA) && Emit(0x304);
        case 1135: return Emit(0xCA) && Emit(0x30C);
        case 1164: return Emit(0xEA) && Emit(0x304);
        case 1166: return Emit(0xEA) && Emit(0x30C);
        default: break;
      }
      const long cp = At("big5", pointer);
      if (cp >= 0) return Emit(cp);
      if (byte < 0x80) Restore({byte});
      return Error();
    }
    if (byte < 0x80) return Emit(byte);
    if (In(byte, 0x81, 0xFE)) {
      lead_ = byte;
      return true;
    }
    return Error();
  }

  bool EucJp(int byte) {
    if (byte == kEnd) {
      if (lead_ == 0) return false;
      lead_ = 0;
      return Error();
    }
    if (lead_ == 0x8E && In(byte, 0xA1, 0xDF)) {
      lead_ = 0;
      return Emit(0xFF61 - 0xA1 + byte);
    }
    if (lead_ == 0x8F && In(byte, 0xA1, 0xFE)) {
      jis0212_ = true;
      lead_ = byte;
      return true;
    }
    if (lead_ != 0) {
      const int leading = lead_;
      lead_ = 0;
      long cp = -1;
      if (In(leading, 0xA1, 0xFE) && In(byte, 0xA1, 0xFE))
        cp = At(jis0212_ ? "jis0212" : "jis0208", (leading - 0xA1) * 94L + byte - 0xA1);
      jis0212_ = false;
      if (cp >= 0) return Emit(cp);
      if (byte < 0x80) Restore({byte});
      return Error();
    }
    if (byte < 0x80) return Emit(byte);
    if (byte == 0x8E || byte == 0x8F || In(byte, 0xA1, 0xFE)) {
      lead_ = byte;
      return true;
    }
    return Error();
  }

  bool Iso2022Jp(int byte) {
    switch (state_) {
      case Iso::Ascii:
      case Iso::Roman:
        if (byte == 0x1B) {
          state_ = Iso::EscapeStart;
          return true;
        }
        if (byte == kEnd) return false;
        output_ = false;
        if (state_ == Iso::Roman && byte == 0x5C) return Emit(0xA5);
        if (state_ == Iso::Roman && byte == 0x7E) return Emit(0x203E);
        if (byte < 0x80 && byte != 0x0E && byte != 0x0F) return Emit(byte);
        return Error();
      case Iso::Katakana:
        if (byte == 0x1B) {
          state_ = Iso::EscapeStart;
          return true;
        }
        if (byte == kEnd) return false;
        output_ = false;
        return In(byte, 0x21, 0x5F) ? Emit(0xFF61 - 0x21 + byte) : Error();
      case Iso::LeadByte:
        if (byte == 0x1B) {
          state_ = Iso::EscapeStart;
          return true;
        }
        if (byte == kEnd) return false;
        output_ = false;
        if (In(byte, 0x21, 0x7E)) {
          lead_ = byte;
          state_ = Iso::TrailByte;
          return true;
        }
        return Error();
      case Iso::TrailByte:
        if (byte == 0x1B) {
          state_ = Iso::EscapeStart;
          return Error();
        }
        state_ = Iso::LeadByte;
        if (In(byte, 0x21, 0x7E)) return Emit(At("jis0208", (lead_ - 0x21) * 94L + byte - 0x21));
        return Error();
      case Iso::EscapeStart:
        if (byte == 0x24 || byte == 0x28) {
          lead_ = byte;
          state_ = Iso::Escape;
          return true;
        }
        if (byte != kEnd) Restore({byte});
        output_ = false;
        state_ = outputState_;
        return Error();
      case Iso::Escape: {
        const int leading = lead_;
        lead_ = 0;
        bool known = true;
        Iso state = Iso::Ascii;
        if (leading == 0x28 && byte == 0x42) state = Iso::Ascii;
        else if (leading == 0x28 && byte == 0x4A) state = Iso::Roman;
        else if (leading == 0x28 && byte == 0x49) state = Iso::Katakana;
        else if (leading == 0x24 && (byte == 0x40 || byte == 0x42)) state = Iso::LeadByte;
        else known = false;
        if (known) {
          state_ = outputState_ = state;
          const bool output = output_;
          output_ = true;
          return output ? Error() : true;
        }
        if (byte == kEnd) Restore({leading});
        else Restore({leading, byte});
        output_ = false;
        state_ = outputState_;
        return Error();
      }
    }
    return false;
  }

  bool ShiftJis(int byte) {
    if (byte == kEnd) {
      if (lead_ == 0) return false;
      lead_ = 0;
      return Error();
    }
    if (lead_ != 0) {
      const int leading = lead_;
      lead_ = 0;
      long pointer = -1;
      const int offset = byte < 0x7F ? 0x40 : 0x41;
      const int leadingOffset = leading < 0xA0 ? 0x81 : 0xC1;
      if (In(byte, 0x40, 0x7E) || In(byte, 0x80, 0xFC)) pointer = (leading - leadingOffset) * 188L + byte - offset;
      if (pointer >= 8836 && pointer <= 10715) return Emit(0xE000 - 8836 + pointer);
      const long cp = At("jis0208", pointer);
      if (cp >= 0) return Emit(cp);
      if (byte < 0x80) Restore({byte});
      return Error();
    }
    if (byte <= 0x80) return Emit(byte);
    if (In(byte, 0xA1, 0xDF)) return Emit(0xFF61 - 0xA1 + byte);
    if (In(byte, 0x81, 0x9F) || In(byte, 0xE0, 0xFC)) {
      lead_ = byte;
      return true;
    }
    return Error();
  }

  bool EucKr(int byte) {
    if (byte == kEnd) {
      if (lead_ == 0) return false;
      lead_ = 0;
      return Error();
    }
    if (lead_ != 0) {
      const int leading = lead_;
      lead_ = 0;
      long pointer = -1;
      if (In(byte, 0x41, 0xFE)) pointer = (leading - 0x81) * 190L + byte - 0x41;
      const long cp = At("euc-kr", pointer);
      if (cp >= 0) return Emit(cp);
      if (byte < 0x80) Restore({byte});
      return Error();
    }
    if (byte < 0x80) return Emit(byte);
    if (In(byte, 0x81, 0xFE)) {
      lead_ = byte;
      return true;
    }
    return Error();
  }

  const EncodingId id_;
  std::deque<int> queue_;
  std::u16string out_;
  size_t errors_ = 0;
  int first_ = 0, second_ = 0, third_ = 0;  // gb18030
  int lead_ = 0;                            // the others
  bool jis0212_ = false;
  Iso state_ = Iso::Ascii, outputState_ = Iso::Ascii;
  bool output_ = false;
};

std::string Hex(const std::string& bytes) {
  std::ostringstream text;
  for (const char b : bytes) text << std::hex << (static_cast<unsigned>(b) & 0xFF) << ' ';
  return text.str();
}

std::string Hex(const std::u16string& units) {
  std::ostringstream text;
  for (const char16_t u : units) text << std::hex << static_cast<unsigned>(u) << ' ';
  return text.str();
}

// An encoding's broken sequences, a few of its characters (`valid`), and a character of one unit (`unit`, after
// `open`) that fills the decoder's buffer of 4096 units; every broken sequence is put at each place below and
// before every other one.
struct Sequences {
  EncodingId id;
  std::vector<std::string> broken;
  std::string valid;
  std::string unit;
  std::string open;
};

// Decodes every input built from `s` and compares it with the reference decoder; reports the first few that
// differ.
void CheckEveryPlace(const Sequences& s) {
  std::vector<std::string> inputs;
  const std::string longAscii(20, 'x');
  // Stretches of characters that fill the decoder's buffer up to the broken sequence, or one unit short of it.
  std::string full = s.open;
  for (int k = 0; k < 4096; ++k) full += s.unit;
  const std::string shortOfFull = full.substr(0, full.size() - s.unit.size());
  const std::string longText = full + s.valid;
  for (const std::string& b : s.broken) {
    for (const std::string& before : {std::string(), std::string("a"), s.valid, longAscii, shortOfFull, full}) {
      for (const std::string& after : {std::string(), std::string("B"), std::string("0"), std::string("09"),
                                       std::string("<p>"), s.valid, longAscii, std::string("0") + longAscii}) {
        inputs.push_back(before + b + after);
      }
    }
    // A stretch cut anywhere in its last characters, which leaves a part of one before the broken sequence.
    for (size_t cut = 1; cut < 8; ++cut) inputs.push_back(longText.substr(0, longText.size() - cut) + b + "B");
    for (const std::string& next : s.broken) {
      inputs.push_back(b + next);
      inputs.push_back("a" + b + next + "B");
      inputs.push_back(b + next + longAscii);
    }
  }
  ReferenceDecoder reference(s.id);
  int failures = 0;
  for (const std::string& input : inputs) {
    size_t wantErrors = 0;
    const std::u16string want = reference.Decode(input, wantErrors);
    std::u16string got;
    const size_t gotErrors = DecodeText(s.id, input, got);
    if (got == want && gotErrors == wantErrors) continue;
    if (++failures > 8) continue;
    // Long inputs are shown by their end.
    const size_t from = input.size() > 40 ? input.size() - 40 : 0;
    const size_t wantFrom = want.size() > 40 ? want.size() - 40 : 0, gotFrom = got.size() > 40 ? got.size() - 40 : 0;
    ADD_FAILURE() << Name(s.id) << " bytes (" << input.size() << ", the last 40) " << Hex(input.substr(from))
                  << "\n  want " << wantErrors << " errors: " << Hex(want.substr(wantFrom)) << "\n  got  " << gotErrors
                  << " errors: " << Hex(got.substr(gotFrom));
  }
  EXPECT_EQ(failures, 0) << Name(s.id) << ": " << failures << " of " << inputs.size() << " inputs differ";
}

class BrokenSequences : public ::testing::Test {
 protected:
  void SetUp() override {
    if (LoadIndexes().empty()) GTEST_SKIP() << "no indexes.json under BRINDLE_ENCODING_REFERENCE_DIR";
  }
};

TEST_F(BrokenSequences, Gb18030AndGbkReadAgainWhatTheStandardPutsBack) {
  // A lead alone; the first two or three bytes of a four-byte form, and those followed by a byte that breaks it;
  // a lead with a trail byte outside the ranges (ASCII, read again, or not); a byte that leads nothing; four-byte
  // forms that name no character (between the ranges and past the last plane); the euro sign's single byte.
  const std::vector<std::string> broken = {"\x81",
                                           "\x81\x30",
                                           "\x81\x30\x81",
                                           "\x81\x30\xFF",
                                           "\x81\x30\x81\x81",
                                           "\x81\x30\x7F",
                                           "\x81\x30\x81\x7F",
                                           "\x81\x7F",
                                           "\x81\xFF",
                                           "\x81\x20",
                                           "\xFF",
                                           "\x80",
                                           "\x84\x31\xA5\x30",
                                           "\xE3\x32\x9A\x36"};
  for (const EncodingId id : {Enc_gb18030, Enc_GBK})
    CheckEveryPlace({id, broken, "\xB0\xA1\x81\x30\x81\x30", "\xB0\xA1", ""});
}

TEST_F(BrokenSequences, OtherDoubleByteEncodingsReadAgainAnAsciiTrailByte) {
  CheckEveryPlace({Enc_Shift_JIS,
                   // A lead alone; with an ASCII byte outside the trail range; with a byte above it; bytes that
                   // lead nothing; pairs the index has no character for, with an ASCII trail and without; a pair of
                   // the private-use rows; the single bytes that stand for themselves or for katakana.
                   {"\x81", "\x81\x20", "\x81\x7F", "\x81\xFD", "\xA0", "\xFD", "\xFF", "\x85\x40", "\x85\x80",
                    "\xF0\x40", "\x80", "\xA1"},
                   "\x82\xA0\x88\x9F",
                   "\x82\xA0",
                   ""});
  CheckEveryPlace({Enc_EUC_JP,
                   // Each of the three leads alone and with a byte that breaks it (ASCII or not); the three-byte
                   // form cut short, broken by its third byte, or naming nothing; a pair naming nothing; bytes that
                   // lead nothing.
                   {"\x8E", "\x8E\x41", "\x8E\xE0", "\x8F", "\x8F\xA1", "\x8F\x41", "\x8F\x80", "\x8F\xA1\x41",
                    "\x8F\xA1\x80", "\x8F\xA1\xA1", "\xA1", "\xA1\x41", "\xA1\x80", "\xA9\xA1", "\x80", "\xA0", "\xFF"},
                   "\xA4\xA2\x8F\xB0\xA1\x8E\xB1",
                   "\xA4\xA2",
                   ""});
  CheckEveryPlace({Enc_EUC_KR,
                   // A lead alone, with an ASCII byte outside the trail range and with 0xFF; pairs naming nothing
                   // (ASCII trail and not); bytes that lead nothing.
                   {"\x81", "\x81\x20", "\x81\xFF", "\xC9\x41", "\xC9\xA1", "\xA2\xE8", "\x80", "\xFF"},
                   "\xB0\xA1\x81\x41",
                   "\xB0\xA1",
                   ""});
  CheckEveryPlace({Enc_Big5,
                   // A lead alone, with ASCII outside the trail ranges, with the bytes between them and above;
                   // pairs naming nothing; bytes that lead nothing; a pair that stands for two characters.
                   {"\x81", "\x81\x20", "\x81\x7F", "\x81\x80", "\x81\xA0", "\x81\xFF", "\x81\x40", "\x80", "\xFF",
                    "\x88\x62", "\xA1\x45"},
                   "\xA4\x40\x88\x62",
                   "\xA4\x40",
                   ""});
}

TEST_F(BrokenSequences, Iso2022JpReadsEscapesAndPairsAsTheStandardDoes) {
  // Escapes cut short or unknown; escapes right after escapes; shift bytes and bytes above ASCII; a pair cut
  // short, broken by an escape or a control, or naming nothing; katakana out of range.
  CheckEveryPlace({Enc_ISO_2022_JP,
                   {"\x1B", "\x1B(", "\x1B$", "\x1B$A", "\x1B(B", "\x1B$B", "\x1B(J\x5C\x7E", "\x1B(I\x21\x60", "\x0E",
                    "\x0F", "\x80", "\x1B$B\x30", "\x1B$B\x30\x0A", "\x1B$B\x22\x2F", "\x1B$B\x30\x1B(B", "\x1B$@\x7F"},
                   "\x1B$B\x30\x21\x1B(Bz",
                   "\x30\x21",
                   "\x1B$B"});
}

}  // namespace
}  // namespace brindle::test
