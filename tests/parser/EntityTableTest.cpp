// The entity table: the delivered file, the file format and every way a load fails.

#include "TestSupport.h"

#include <brindle/parser/EntityTable.h>
#include <brindle/platform/Files.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace brindle::test {
namespace {

namespace fs = std::filesystem;

int32_t LoadError(std::string_view fileText) {
  try {
    EntityTable::FromText(U(fileText));
  } catch (const Error& e) {
    return e.Number();
  }
  return 0;
}

TEST(EntityTable, DeliveredFileListsTheHtml4Entities) {
  const EntityTable& t = ParserAccess::Entities(SharedParser());
  EXPECT_EQ(t.EntityEntries().size(), 252u);
  struct {
    const char16_t* name;
    int32_t code;
  } known[] = {{u"quot", 34},    {u"amp", 38},    {u"lt", 60},      {u"gt", 62},     {u"nbsp", 160},
               {u"eacute", 233}, {u"euro", 8364}, {u"diams", 9830}, {u"notin", 8713}};
  for (auto k : known) {
    EXPECT_EQ(t.Lookup(k.name), k.code) << S(k.name);
    const int32_t entry = t.EntityIndex(static_cast<char16_t>(k.code));
    ASSERT_GE(entry, 0);
    EXPECT_EQ(t.EntityEntries()[entry].Name, k.name);
  }
  EXPECT_EQ(t.EntityIndex(u'\''), -1);  // HTML 4 has no entity for the apostrophe
  EXPECT_EQ(t.Lookup(u"AMP"), -1);
}

TEST(EntityTable, ReadsEntryLinesSplitAtCrLf) {
  const EntityTable a = EntityTable::FromText(u"amp;38\r\nlt;60");
  const EntityTable b = EntityTable::FromText(u"amp;38\r\nlt;60\r\n");
  for (const EntityTable* t : {&a, &b}) {
    ASSERT_EQ(t->EntityEntries().size(), 2u);
    EXPECT_EQ(t->Lookup(u"lt"), 60);
    EXPECT_EQ(t->LowestCode(), 38);
    EXPECT_EQ(t->HighestCode(), 60);
    EXPECT_EQ(t->EntityIndex(u'<'), 1);
    EXPECT_EQ(t->EntityIndex(u'='), -1);
    EXPECT_EQ(t->EntityIndex(u'%'), -1);  // below the lowest code
  }
  // further fields are ignored, spaces and a sign around the code are allowed, a negative code wraps
  const EntityTable c = EntityTable::FromText(u"x;  +65 ;comment\r\ny;-1\r\n\r\ntrailing line");
  EXPECT_EQ(c.Lookup(u"x"), 65);
  EXPECT_EQ(c.Lookup(u"y"), 0xFFFF);
}

TEST(EntityTable, LaterEntryOfTheSameCodeNamesItForOutputBothDecode) {
  const EntityTable t = EntityTable::FromText(u"first;65\r\nsecond;65");
  EXPECT_EQ(t.EntityEntries()[t.EntityIndex(u'A')].Name, u"second");
  EXPECT_EQ(t.Lookup(u"first"), 65);
  EXPECT_EQ(t.Lookup(u"second"), 65);
}

TEST(EntityTable, LinesWithoutSemicolonBetweenEntriesAreSkipped) {
  const EntityTable t = EntityTable::FromText(u"amp;38\r\n\r\nnote\r\nlt;60");
  EXPECT_EQ(t.EntityEntries().size(), 2u);
}

TEST(EntityTable, BadFilesFailTheLoad) {
  struct {
    const char* text;
    int32_t error;
  } cases[] = {
      {"", 5},                // no entry at all
      {"just words\r\n", 5},  // no entry line
      {";38", 5},             // empty name
      {"amp;x", 13},          // code not a number
      {"amp;", 13},           // code missing
      {"amp;3 8", 13},        // code with a space inside
      {"amp;32768", 6},       // code out of range
      {"amp;-32769", 6},      //
      {"amp;38\nlt;60", 13},  // a bare LF does not end a line: the code field is "38\nlt"
  };
  for (auto c : cases) EXPECT_EQ(LoadError(c.text), c.error) << c.text;
}

TEST(EntityTable, MissingFileFailsWithFileNotFoundAndIsNotCreated) {
  const fs::path dir = fs::temp_directory_path() / ("brindle-entities-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path file = dir / "Entities.dat";
  try {
    ParserAccess::WithEntities(file.string());
    ADD_FAILURE() << "a parser was created without its entity file";
  } catch (const Error& e) {
    EXPECT_EQ(e.Number(), 53);
    EXPECT_EQ(S(e.Description()), "File not found: " + file.string());
  }
  EXPECT_FALSE(fs::exists(file));
  std::ofstream(file, std::ios::binary) << "amp;38\r\n";
  EXPECT_EQ(ParserAccess::Entities(*ParserAccess::WithEntities(file.string())).Lookup(u"amp"), 38);
  std::ofstream(file, std::ios::binary | std::ios::trunc) << "";
  try {
    ParserAccess::WithEntities(file.string());
    ADD_FAILURE() << "a parser was created from an empty entity file";
  } catch (const Error& e) {
    EXPECT_EQ(e.Number(), 5);
  }
  fs::remove_all(dir);
}

TEST(EntityTable, AddBackslashAppendsOneSeparator) {
  EXPECT_EQ(AddBackslash("/usr/lib"), "/usr/lib/");
  EXPECT_EQ(AddBackslash("/usr/lib/"), "/usr/lib/");
  EXPECT_EQ(AddBackslash("C:\\lib\\"), "C:\\lib\\");
  EXPECT_EQ(AddBackslash(""), "/");
}

TEST(EntityTable, FoundBesideTheLibrary) { EXPECT_TRUE(fs::exists(AddBackslash(LibraryDirectory()) + "Entities.dat")); }

}  // namespace
}  // namespace brindle::test
