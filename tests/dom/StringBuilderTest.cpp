// The string builder: growth by chunks, insertion and removal positions, searching.

#include "TestSupport.h"

#include <brindle/dom/clsStringBuilder.h>

#include <climits>
#include <functional>

namespace brindle::test {
namespace {

std::u16string Units(size_t count, char16_t unit = u'x') { return std::u16string(count, unit); }

// A text of `count` letters running through the alphabet, so a misplaced unit shows.
std::u16string Sample(size_t count) {
  std::u16string text;
  for (size_t i = 0; i < count; ++i) text += static_cast<char16_t>(u'a' + i % 26);
  return text;
}

// The units in the fewest whole chunks that hold `length` units.
int32_t ChunkRule(size_t length, int32_t chunk) {
  return static_cast<int32_t>((length + static_cast<size_t>(chunk) - 1) / static_cast<size_t>(chunk)) * chunk;
}

TEST(StringBuilder, GrowsByWholeChunks) {
  struct {
    int32_t chunk;
    std::vector<size_t> pieces;
    int32_t capacity;
  } cases[] = {
      {2048, {}, 0},   // a new builder holds nothing
      {2048, {0}, 0},  // an empty piece does not grow the buffer
      {2048, {3}, 2048},       {2048, {2048}, 2048},
      {2048, {2049}, 4096},    {2048, {5000}, 6144},  // one long piece takes as many chunks as it needs
      {2048, {2048, 1}, 4096}, {100, {250}, 300},
      {1, {3, 4}, 7},          {INT_MAX, {3}, INT_MAX},  // a chunk at the top of the count range
  };
  for (const auto& c : cases) {
    Ref<clsStringBuilder> bRef = MakeRef<clsStringBuilder>();
    clsStringBuilder& b = *bRef;
    if (c.chunk != 2048) b.ChunkSize(c.chunk);
    size_t length = 0;
    for (size_t n : c.pieces) {
      b.Append(Units(n));
      length += n;
    }
    EXPECT_EQ(b.Capacity(), c.capacity) << "chunk " << c.chunk << ", " << length << " units";
    EXPECT_EQ(b.Length(), static_cast<int32_t>(length));
    EXPECT_EQ(b.ToString(), Units(length));
  }
  Ref<clsStringBuilder> freshRef = MakeRef<clsStringBuilder>();
  clsStringBuilder& fresh = *freshRef;
  EXPECT_EQ(fresh.ChunkSize(), 2048);
  EXPECT_EQ(fresh.ToString(), u"");
}

TEST(StringBuilder, NewChunkSizeAppliesFromTheNextGrowth) {
  Ref<clsStringBuilder> bRef = MakeRef<clsStringBuilder>();
  clsStringBuilder& b = *bRef;
  b.Append(Units(2048));
  b.ChunkSize(100);
  EXPECT_EQ(b.Capacity(), 2048);
  b.Append(u"y");
  EXPECT_EQ(b.Capacity(), 2148);
  b.Append(Units(250));
  EXPECT_EQ(b.Capacity(), 2348);
}

TEST(StringBuilder, RefusesChunkSizesBelowOne) {
  Ref<clsStringBuilder> bRef = MakeRef<clsStringBuilder>();
  clsStringBuilder& b = *bRef;
  b.ChunkSize(10);
  for (int32_t bad : {0, -1, INT_MIN}) {
    EXPECT_EQ(ErrorOf([&] { b.ChunkSize(bad); }), 5) << bad;
    EXPECT_EQ(b.ChunkSize(), 10);
  }
  b.Append(u"abc");  // growth still works with the kept step
  EXPECT_EQ(b.Capacity(), 10);
}

// The writer appends millions of short runs through all three forms; the reported capacity must stay on the
// chunk rule throughout, and the storage must grow geometrically rather than once per chunk.
TEST(StringBuilder, LongSeriesOfSmallAppendsKeepsToTheChunkRule) {
  Ref<clsStringBuilder> bRef = MakeRef<clsStringBuilder>();
  clsStringBuilder& b = *bRef;
  std::u16string expected;
  const char16_t* lastStorage = b.View().data();
  int moves = 0;
  for (int i = 0; i < 200000; ++i) {
    const char16_t unit = static_cast<char16_t>(u'a' + i % 26);
    switch (i % 3) {
      case 0:
        b.AppendUnit(unit);
        expected += unit;
        break;
      case 1: {
        const std::u16string piece(static_cast<size_t>(i % 7 + 1), unit);
        b.Append(piece.data(), piece.size());
        expected += piece;
        break;
      }
      default:
        b.Append(u"<p>");
        expected += u"<p>";
        break;
    }
    ASSERT_EQ(b.Capacity(), ChunkRule(expected.size(), 2048)) << "after " << expected.size() << " units";
    if (b.View().data() != lastStorage) {
      ++moves;
      lastStorage = b.View().data();
    }
  }
  EXPECT_EQ(b.View(), expected);
  EXPECT_EQ(b.Length(), static_cast<int32_t>(expected.size()));
  // Some 530 000 units cross some 260 chunk boundaries; storage that doubles moves the text about 14 times.
  EXPECT_LT(moves, 30);
}

TEST(StringBuilder, ReplacingTheTextKeepsTheCapacityUnlessEmptied) {
  Ref<clsStringBuilder> bRef = MakeRef<clsStringBuilder>();
  clsStringBuilder& b = *bRef;
  b.TheString(Units(3000));
  EXPECT_EQ(b.Length(), 3000);
  EXPECT_EQ(b.Capacity(), 4096);
  b.TheString(u"0123456789");
  EXPECT_EQ(b.ToString(), u"0123456789");
  EXPECT_EQ(b.Capacity(), 4096);
  EXPECT_EQ(b.Find(u"x"), 0);  // what the longer text left behind is not text
  b.TheString(u"");
  EXPECT_EQ(b.Length(), 0);
  EXPECT_EQ(b.Capacity(), 0);
  b.Append(u"ab");
  EXPECT_EQ(b.ToString(), u"ab");
  EXPECT_EQ(b.Capacity(), 2048);
}

TEST(StringBuilder, InsertsAtZeroBasedPositions) {
  struct {
    int32_t index;
    std::u16string value;
    std::u16string text;
  } cases[] = {
      {0, u"XY", u"XYabcdef"},  // in front
      {3, u"-", u"abc-def"},
      {6, u"XY", u"abcdefXY"},  // at Length, as Append
      {2, u"", u"abcdef"},
  };
  for (const auto& c : cases) {
    Ref<clsStringBuilder> bRef = MakeRef<clsStringBuilder>();
    clsStringBuilder& b = *bRef;
    b.Append(u"abcdef");
    b.Insert(c.index, c.value);
    EXPECT_EQ(b.ToString(), c.text) << c.index;
    EXPECT_EQ(b.Capacity(), 2048);
  }
  Ref<clsStringBuilder> bRef = MakeRef<clsStringBuilder>();
  clsStringBuilder& b = *bRef;
  b.Append(Units(2040, u'.'));
  b.InsertByVal(5, Units(10, u'I'));  // the insertion needs a new chunk
  EXPECT_EQ(b.Capacity(), 4096);
  EXPECT_EQ(b.ToString(), Units(5, u'.') + Units(10, u'I') + Units(2035, u'.'));
}

TEST(StringBuilder, RemovesAtZeroBasedPositionsAndKeepsTheCapacity) {
  struct {
    int32_t index, length;
    std::u16string text;
  } cases[] = {
      {0, 6, u""}, {6, 0, u"abcdef"}, {0, 0, u"abcdef"}, {1, 2, u"adef"}, {3, 3, u"abc"}, {0, 1, u"bcdef"},
  };
  for (const auto& c : cases) {
    Ref<clsStringBuilder> bRef = MakeRef<clsStringBuilder>();
    clsStringBuilder& b = *bRef;
    b.Append(u"abcdef");
    b.Remove(c.index, c.length);
    EXPECT_EQ(b.ToString(), c.text) << c.index << "," << c.length;
    EXPECT_EQ(b.Capacity(), 2048);
  }
}

TEST(StringBuilder, RefusesPositionsOutsideTheTextAndChangesNothing) {
  struct {
    const char* what;
    std::function<void(clsStringBuilder&)> call;
  } cases[] = {
      {"insert after Length", [](clsStringBuilder& b) { b.Insert(7, u"x"); }},
      {"insert by value after Length", [](clsStringBuilder& b) { b.InsertByVal(7, u"x"); }},
      {"insert before 0", [](clsStringBuilder& b) { b.Insert(-1, u"x"); }},
      {"remove past the end", [](clsStringBuilder& b) { b.Remove(2, 5); }},
      {"remove after Length", [](clsStringBuilder& b) { b.Remove(7, 0); }},
      {"remove before 0", [](clsStringBuilder& b) { b.Remove(-1, 1); }},
      {"remove a negative length", [](clsStringBuilder& b) { b.Remove(3, -2); }},
      {"remove a length that overflows", [](clsStringBuilder& b) { b.Remove(1, INT_MAX); }},
  };
  for (const auto& c : cases) {
    Ref<clsStringBuilder> bRef = MakeRef<clsStringBuilder>();
    clsStringBuilder& b = *bRef;
    b.Append(u"abcdef");
    EXPECT_EQ(ErrorOf([&] { c.call(b); }), 9) << c.what;
    EXPECT_EQ(b.ToString(), u"abcdef") << c.what;
    EXPECT_EQ(b.Capacity(), 2048) << c.what;
  }
}

TEST(StringBuilder, FindsOneBasedPositions) {
  struct {
    std::u16string toFind;
    int32_t start, compare, found;
  } cases[] = {
      {u"c", 1, 1, 3}, {u"B", 1, 1, 2}, {u"B", 1, 0, 0},   // case ignored only by mode 1
      {u"b", 1, 0, 2}, {u"B", 1, 7, 2}, {u"B", 1, -1, 2},  // any mode but 0 ignores case
      {u"a", 2, 1, 0}, {u"a", 0, 1, 1}, {u"a", -5, 1, 1},  // a start of 0 or below means 1
      {u"c", 3, 0, 3}, {u"c", 4, 1, 0}, {u"bc", 2, 1, 2}, {u"ABC", 1, 1, 1}, {u"abcd", 1, 1, 0}, {u"cd", 1, 0, 0},
      {u"", 2, 1, 2},  {u"", 0, 0, 1},  {u"", 3, 1, 3},   {u"", 4, 1, 0},  // empty: the start if in the text
  };
  Ref<clsStringBuilder> bRef = MakeRef<clsStringBuilder>();
  clsStringBuilder& b = *bRef;
  b.Append(u"abc");
  for (const auto& c : cases)
    EXPECT_EQ(b.Find(c.toFind, c.start, c.compare), c.found)
        << S(c.toFind) << " from " << c.start << " mode " << c.compare;
  EXPECT_EQ(b.Find(u"C"), 3);  // the defaults: from the start, ignoring case

  Ref<clsStringBuilder> emptyRef = MakeRef<clsStringBuilder>();

  clsStringBuilder& empty = *emptyRef;
  EXPECT_EQ(empty.Find(u""), 0);
  EXPECT_EQ(empty.Find(u"a", 1, 0), 0);
}

TEST(StringBuilder, NeverFindsRemovedText) {
  Ref<clsStringBuilder> bRef = MakeRef<clsStringBuilder>();
  clsStringBuilder& b = *bRef;
  b.Append(u"abcdef");
  b.Remove(3, 3);
  for (int32_t mode : {0, 1}) {
    EXPECT_EQ(b.Find(u"d", 1, mode), 0) << mode;
    EXPECT_EQ(b.Find(u"bcd", 1, mode), 0) << mode;
    EXPECT_EQ(b.Find(u"", 4, mode), 0) << mode;
    EXPECT_EQ(b.Find(u"c", 1, mode), 3) << mode;
  }
}

TEST(StringBuilder, IgnoresCaseOfLettersBeyondAscii) {
  struct {
    std::u16string text, toFind;
    int32_t found;
  } cases[] = {
      {u"Grüße", u"GRÜ", 1},
      {u"ÀÉÎÕÞ", u"àéîõþ", 1},
      {u"Ÿes", u"ÿ", 1},
      {u"5 µm", u"Μ", 3},
      {u"ŁÓDŹ", u"łódź", 1},
      {u"Ĳssel", u"ĳ", 1},
      {u"ΑΒΓ Ώ", u"αβγ ώ", 1},
      {u"ΟΔΟΣ", u"οδος", 1},
      {u"ΟΔΟΣ", u"οδoς", 0},  // Latin o is not Greek omicron
      {u"Привет Ёж", u"ПРИВЕТ ёЖ", 1},
      {u"ＡＢＣ", u"ａｂｃ", 1},
      {u"×", u"÷", 0},
      {u"Straße", u"STRASSE", 0},  // no folding between non-letters or to two units
      {u"I", u"ı", 0},
      {u"İ", u"i", 0},  // dotless and dotted i have no one-to-one partner
  };
  for (const auto& c : cases) {
    Ref<clsStringBuilder> bRef = MakeRef<clsStringBuilder>();
    clsStringBuilder& b = *bRef;
    b.Append(c.text);
    EXPECT_EQ(b.Find(c.toFind), c.found) << S(c.text) << " / " << S(c.toFind);
    if (c.found != 0) {
      EXPECT_EQ(b.Find(c.toFind, 1, 0), 0) << S(c.text);  // the same search by units finds nothing
    }
  }
}

TEST(StringBuilder, HeapMinimizeGivesBackWholeChunksBeyondOne) {
  struct {
    size_t filled, kept;  // units appended, units left after removing the rest
    int32_t chunk;        // step in force when minimizing
    int32_t capacity;
  } cases[] = {
      {10000, 100, 2048, 2048},  // 10240 with 100 used: four chunks go
      {4096, 2048, 2048, 4096},  // exactly one chunk free: nothing changes
      {4096, 2047, 2048, 2048},  // one unit more than a chunk free
      {3000, 3000, 2048, 4096}, {10, 0, 2048, 2048},
      {10, 10, 1000, 48},  // the step in force counts: 2038 free, two chunks of 1000 go
      {0, 0, 2048, 0},
  };
  for (const auto& c : cases) {
    Ref<clsStringBuilder> bRef = MakeRef<clsStringBuilder>();
    clsStringBuilder& b = *bRef;
    b.Append(Sample(c.filled));
    b.Remove(static_cast<int32_t>(c.kept), static_cast<int32_t>(c.filled - c.kept));
    b.ChunkSize(c.chunk);
    b.HeapMinimize();
    EXPECT_EQ(b.Capacity(), c.capacity) << c.filled << "/" << c.kept << " chunk " << c.chunk;
    EXPECT_EQ(b.ToString(), Sample(c.kept));
    // The builder goes on growing from the lowered capacity.
    b.Append(Units(static_cast<size_t>(c.capacity) + 1));
    EXPECT_EQ(b.ToString(), Sample(c.kept) + Units(static_cast<size_t>(c.capacity) + 1));
    EXPECT_EQ(b.Capacity(), c.capacity + ChunkRule(c.kept + 1, c.chunk)) << c.filled << "/" << c.kept;
  }
}

// A view of the builder's own text is a valid argument, even when the call moves or regrows the storage.
TEST(StringBuilder, TakesItsOwnTextAsArgument) {
  Ref<clsStringBuilder> bRef = MakeRef<clsStringBuilder>();
  clsStringBuilder& b = *bRef;
  b.Append(u"abc");
  b.Append(b.View());
  EXPECT_EQ(b.ToString(), u"abcabc");
  b.Insert(1, b.View().substr(3, 2));  // moving the tail would shift the piece
  EXPECT_EQ(b.ToString(), u"aabbcabc");
  b.TheString(b.View().substr(2));
  EXPECT_EQ(b.ToString(), u"bbcabc");

  b.TheString(Sample(2040));
  b.Append(b.View());  // needs new storage
  EXPECT_EQ(b.ToString(), Sample(2040) + Sample(2040));
  b.Insert(0, b.View());
  EXPECT_EQ(b.Length(), 8160);
  EXPECT_EQ(b.View().substr(4080), Sample(2040) + Sample(2040));
}

TEST(StringBuilder, AnswersCallsByName) {
  Ref<Object> b = CreateObject(u"Brindle.clsStringBuilder");
  ASSERT_TRUE(RefCast<clsStringBuilder>(b));
  EXPECT_EQ(b->GetIDOfName(u"find"), 0x6003000A);
  EXPECT_EQ(b->GetIDOfName(u"TheString"), 0x68030000);
  EXPECT_EQ(CallByName(b, u"ChunkSize").ToInt32(), 2048);

  CallByName(b, u"TheString", CallKind::Let, {u"cde"});
  CallByName(b, u"Append", CallKind::Method, {u"fg"});
  CallByName(b, u"AppendByVal", CallKind::Method, {42});  // a number is appended as its text
  CallByName(b, u"Insert", CallKind::Method, {0, u"b"});
  CallByName(b, u"InsertByVal", CallKind::Method, {u"0", u"A"});
  CallByName(b, u"Remove", CallKind::Method, {7, 1});
  EXPECT_EQ(CallByName(b, u"ToString").ToString(), u"Abcdefg2");
  EXPECT_EQ(CallByName(b, u"Length", CallKind::Get).ToInt32(), 8);
  EXPECT_EQ(CallByName(b, u"Capacity").ToInt32(), 2048);

  struct {
    std::vector<Variant> args;
    int32_t found;
  } finds[] = {
      {{u"B"}, 2},  // start 1 and case ignored when omitted
      {{u"a", 2}, 0},    {{u"B", 1, 0}, 0},
      {{u"B", 1, 1}, 2}, {{u"G", Variant(), 1}, 7},  // an Empty start reads as 0, that is 1
  };
  for (auto& f : finds) EXPECT_EQ(CallByName(b, u"Find", CallKind::Method, std::move(f.args)).ToInt32(), f.found);

  CallByName(b, u"ChunkSize", CallKind::Let, {100});
  CallByName(b, u"HeapMinimize");
  EXPECT_EQ(CallByName(b, u"Capacity").ToInt32(), 48);

  EXPECT_EQ(ErrorOf([&] { CallByName(b, u"Insert", CallKind::Method, {99, u"x"}); }), 9);
  EXPECT_EQ(ErrorOf([&] { CallByName(b, u"ChunkSize", CallKind::Let, {0}); }), 5);
  EXPECT_EQ(ErrorOf([&] { CallByName(b, u"Find"); }), 450);
  EXPECT_EQ(ErrorOf([&] { CallByName(b, u"TheString"); }), 438);  // write-only
  EXPECT_EQ(ErrorOf([&] { CallByName(b, u"Length", CallKind::Let, {3}); }), 438);
  EXPECT_EQ(CallByName(b, u"ToString").ToString(), u"Abcdefg2");
}

}  // namespace
}  // namespace brindle::test
