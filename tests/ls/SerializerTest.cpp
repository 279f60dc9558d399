// The serializer: markup to strings, output objects and files.

#include "TestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace brindle::test {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const fs::path& file, const std::string& bytes) { std::ofstream(file, std::ios::binary) << bytes; }

class SerializerFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("brindle-serializer-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override {
    std::system(("chattr -R -i '" + dir.string() + "' 2>/dev/null").c_str());
    fs::remove_all(dir);
  }
  fs::path dir;
  Ref<clsLSSerializer> serializer = MakeRef<clsLSSerializer>();
};

TEST(Serializer, WritesTheChildrenOfANodeOrTheWholeDocument) {
  Ref<clsDocument> doc = Parse("<p>hi</p><q></q>caf\xC3\xA9");
  Ref<clsLSSerializer> s = clsImplementationLS::Global().CreateLSSerializer();
  EXPECT_EQ(s->NewLine(), u"\r\n");
  EXPECT_EQ(s->WriteToString(doc->GetElementByIndex(1)), u"hi");
  EXPECT_EQ(s->WriteToString(doc->GetElementByIndex(3)), u"");
  EXPECT_EQ(s->WriteToString(doc), doc->DocumentElement()->OuterHTML());
  EXPECT_EQ(s->WriteToString(doc), u"<p>hi</p><q />caf&eacute;");
  EXPECT_EQ(s->WriteToString(MakeRef<clsAttr>()), u"");
  EXPECT_EQ(s->WriteToString(nullptr), u"");
  EXPECT_EQ(ErrorOf([&] { s->WriteToString(MakeRef<clsDocument>()); }), 91);  // a document without nodes

  Ref<clsLSOutput> out = clsImplementationLS::Global().CreateLSOutput();
  out->SystemId(u"sys");
  out->Encoding(u"enc");
  EXPECT_EQ(s->WriteToOutput(doc->GetElementByIndex(1), out), 0);
  EXPECT_EQ(out->ByteStream(), u"hi");
  EXPECT_EQ(out->SystemId(), u"sys");
  EXPECT_EQ(out->Encoding(), u"enc");
  EXPECT_EQ(s->WriteToOutput(doc, nullptr), 0);
  // by name, as script clients call it
  EXPECT_EQ(CallByName(s, u"WriteToString", CallKind::Method, {Variant(doc->GetElementByIndex(1))}).ToString(), u"hi");
}

// Each chosen form reaches the serializer's output, the HTML standard's form as well as the browser form.
TEST(Serializer, WritesInTheFormOfItsOptions) {
  Ref<clsDocument> doc = Parse("<p a-b=1><q></q></p>");
  Ref<clsLSSerializer> s = MakeRef<clsLSSerializer>();
  const struct {
    WriteOptions options;
    std::u16string markup;
  } cases[] = {
      {WriteOptions{}, u"<p \"a-b\"=\"1\"><q /></p>"},
      {WriteOptions{true}, u"<p a-b=\"1\"><q></q></p>"},
      {WriteOptions{false, true}, u"<p a-b=\"1\"><q></q></p>"},
  };
  for (const auto& c : cases) {
    s->Options(c.options);
    EXPECT_EQ(s->WriteToString(doc), c.markup);
  }
}

TEST_F(SerializerFiles, WritesFilesInNewFoldersReplacingOrAppending) {
  Ref<clsDocument> doc = Parse("<p>0123456789</p>");
  const Ref<clsElement> p = doc->GetElementByIndex(1);
  const fs::path file = dir / "a" / "b" / "out.html";
  EXPECT_EQ(serializer->WriteToURI(p, U(file.string())), 0);  // missing folders are made
  EXPECT_EQ(ReadAll(file), "0123456789");
  WriteAll(file, std::string(100, 'x'));
  serializer->WriteToURI(p, U(file.string()), true);
  EXPECT_EQ(ReadAll(file), std::string(100, 'x') + "0123456789");
  serializer->WriteToURI(p, U(file.string()), false);
  EXPECT_EQ(ReadAll(file), "0123456789");
  // backslashes separate folders too; text from 32768 up is written as UTF-8
  Ref<clsDocument> wide = Parse("\xEA\xB0\x80");
  serializer->WriteToURI(wide, U((dir / "c").string() + "\\d.html"));
  EXPECT_EQ(ReadAll(dir / "c" / "d.html"), "\xEA\xB0\x80");
  // the serialized file holds exactly the bytes of the string
  serializer->WriteToURI(doc, U(file.string()));
  EXPECT_EQ(U(ReadAll(file)), serializer->WriteToString(doc));
  EXPECT_EQ(fs::directory_iterator(dir / "a" / "b")->path().filename(), "out.html");  // no leftovers beside it
}

TEST_F(SerializerFiles, WritesFilesInTheEncodingScriptClientsSetByName) {
  // U+8A9E is written as it stands by the default form, so the encoding decides its bytes.
  Ref<clsDocument> doc = Parse("<p>\xE8\xAA\x9E</p>");
  Ref<Object> byName = serializer;
  const fs::path file = dir / "out.html";
  const auto write = [&] {
    CallByName(byName, u"WriteToURI", CallKind::Method, {Variant(doc), Variant(U(file.string()))});
    return ReadAll(file);
  };
  EXPECT_EQ(CallByName(byName, u"OutputEncoding", CallKind::Get).ToString(), u"");
  CallByName(byName, u"outputencoding", CallKind::Let, {Variant(u"x-sjis")});
  EXPECT_EQ(CallByName(byName, u"OutputEncoding", CallKind::Get).ToString(), u"Shift_JIS");
  EXPECT_EQ(write(), "<p>\x8C\xEA</p>");
  EXPECT_EQ(ErrorOf([&] { CallByName(byName, u"OutputEncoding", CallKind::Let, {Variant(u"utf-7")}); }), 5);
  EXPECT_EQ(CallByName(byName, u"OutputEncoding", CallKind::Get).ToString(), u"Shift_JIS");  // kept
  CallByName(byName, u"OutputEncoding", CallKind::Let, {Variant(u"")});
  EXPECT_EQ(write(), "<p>\xE8\xAA\x9E</p>");
  // Strings stay text whatever the encoding.
  CallByName(byName, u"OutputEncoding", CallKind::Let, {Variant(u"koi8-r")});
  EXPECT_EQ(serializer->WriteToString(doc), u"<p>\u8A9E</p>");
  EXPECT_EQ(write(), "<p>&#35486;</p>");
}

TEST_F(SerializerFiles, AFailedWriteLeavesTheOldFileWhole) {
  Ref<clsDocument> doc = Parse("<p>new</p>");
  const fs::path file = dir / "keep.html";
  WriteAll(file, "old content");
  struct {
    const char* what;
    std::u16string uri;
    Ref<Object> node;
    int32_t error;
    const char* reason = "";  // the system's, which the description gives after the file's name
  } cases[] = {
      {"a document without nodes", U(file.string()), MakeRef<clsDocument>(), 91},
      {"an empty name", u"", doc, 52},
      {"a name ending in a separator", U(dir.string()) + u"/", doc, 52},
      {"a folder in place of the file", U(dir.string()), doc, 75, " (Is a directory)"},
      {"a file in place of a folder", U((file / "x.html").string()), doc, 76},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ErrorOf([&] { serializer->WriteToURI(c.node, c.uri); }), c.error) << c.what;
    if (c.error != 91) {
      EXPECT_EQ(DescriptionOf([&] { serializer->WriteToURI(c.node, c.uri); }),
                S(Error::StandardDescription(c.error)) + ": " + S(c.uri) + c.reason)
          << "the description names the file: " << c.what;
    }
    EXPECT_EQ(ReadAll(file), "old content") << c.what;
  }
  // A folder that cannot be written (immutable, which even the superuser cannot write into).
  if (std::system(("chattr +i '" + dir.string() + "' 2>/dev/null").c_str()) != 0) GTEST_SKIP() << "no chattr here";
  EXPECT_EQ(ErrorOf([&] { serializer->WriteToURI(doc, U(file.string())); }), 75);
  EXPECT_EQ(ReadAll(file), "old content");
  EXPECT_EQ(ErrorOf([&] { serializer->WriteToURI(doc, U((dir / "new.html").string()), true); }), 75);
  EXPECT_FALSE(fs::exists(dir / "new.html"));
  // A folder that cannot be made there is a path not found, as for a read of the same path.
  const std::u16string below = U((dir / "new" / "out.html").string());
  EXPECT_EQ(ErrorOf([&] { serializer->WriteToURI(doc, below); }), 76);
  EXPECT_EQ(ErrorOf([&] { SharedParser().ParseURI(below); }), 76);
}

}  // namespace
}  // namespace brindle::test
