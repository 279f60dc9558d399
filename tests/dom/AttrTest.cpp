// Attribute objects and input holders as value objects.

#include "TestSupport.h"

#include <brindle/dom/clsAttr.h>
#include <brindle/ls/clsLSInput.h>

#include <climits>
#include <functional>

namespace brindle::test {
namespace {

// ---- clsAttr ----

TEST(Attr, StartsEmpty) {
  // Both ways of making the object must start out the same: one is built directly, the other
  // through CreateObject by its registered name.
  Ref<clsAttr> made = MakeRef<clsAttr>();
  Ref<clsAttr> created = RefCast<clsAttr>(CreateObject(u"Brindle.clsAttr"));
  ASSERT_TRUE(created);
  for (const Ref<clsAttr>& a : {made, created}) {
    EXPECT_EQ(a->NodeIndex(), 0);
    EXPECT_EQ(a->AttrIndex(), 0);
    EXPECT_FALSE(a->OwnerElement());
    EXPECT_EQ(a->Name(), u"");
    EXPECT_EQ(a->Value(), u"");
    EXPECT_FALSE(a->Specified());
    EXPECT_FALSE(a->IsID());
  }
}

TEST(Attr, NodeNameAndNodeValueAreTheNameAndValueFields) {
  Ref<clsAttr> aRef = MakeRef<clsAttr>();
  clsAttr& a = *aRef;
  // Name and NodeName write one field, and so do Value and NodeValue, so each value is written
  // through one member and read back through the other.
  a.NodeName(u"href");
  a.Value(u"/index");
  EXPECT_EQ(a.Name(), u"href");
  EXPECT_EQ(a.NodeValue(), u"/index");
  a.Name(u"src");
  a.NodeValue(u"");
  EXPECT_EQ(a.NodeName(), u"src");
  EXPECT_EQ(a.Value(), u"");
}

TEST(Attr, KeepsItsOwnerAliveAndCanLetItGo) {
  Ref<clsAttr> a = MakeRef<clsAttr>();
  {
    Ref<clsDocument> doc = Parse("<a href=x>y</a>");
    // Index 1 is the a element, the first node after the document itself at index 0. The only
    // reference to the document ends with this block.
    a->OwnerElement(doc->GetElementByIndex(1));
  }
  // The view keeps its document, so the attribute object can still reach the element it was made for.
  ASSERT_TRUE(a->OwnerElement());
  EXPECT_EQ(a->OwnerElement()->NodeName(), u"a");
  a->OwnerElement(nullptr);
  EXPECT_FALSE(a->OwnerElement());
}

TEST(Attr, AnswersCallsByName) {
  Ref<Object> attr = CreateObject(u"Brindle.clsAttr");
  // Each row assigns through one member and reads through another, so the Name/NodeName and
  // Value/NodeValue pairs are checked both ways. The read column also shows conversions: the text
  // "2" becomes AttrIndex 2, -1 reads back as True and 3.0 as "3".
  struct {
    const char16_t* name;
    int32_t id;
    Variant value;           // assigned with Let
    const char16_t* readAs;  // the member that reads it back
    std::u16string read;
  } fields[] = {
      {u"NodeIndex", 0x40030000, Variant(7), u"NodeIndex", u"7"},
      {u"AttrIndex", 0x40030001, Variant(u"2"), u"AttrIndex", u"2"},
      {u"Name", 0x40030003, Variant(u"href"), u"NodeName", u"href"},
      {u"Specified", 0x40030004, Variant(true), u"Specified", u"True"},
      {u"Value", 0x40030005, Variant(u"/"), u"NodeValue", u"/"},
      {u"IsID", 0x40030006, Variant(-1), u"IsID", u"True"},
      {u"NodeName", 0x68030001, Variant(u"id"), u"Name", u"id"},
      {u"NodeValue", 0x68030000, Variant(3.0), u"Value", u"3"},
  };
  for (const auto& f : fields) {
    SCOPED_TRACE(S(f.name));
    EXPECT_EQ(attr->GetIDOfName(f.name), f.id);
    // All rows run in order on one object, so later rows overwrite earlier ones. The NodeName row
    // leaves the name at "id", which the last check of this test relies on.
    CallByName(attr, f.name, CallKind::Let, {f.value});
    EXPECT_EQ(CallByName(attr, f.readAs, CallKind::Get).ToString(), f.read);
  }

  EXPECT_EQ(attr->GetIDOfName(u"OwnerElement"), 0x40030002);
  Ref<clsElement> view = Parse("<p>a</p>")->GetElementByIndex(1);
  // The lowercase name shows that member lookup ignores letter case. OwnerElement accepts an
  // element only through Set.
  CallByName(attr, u"ownerelement", CallKind::Set, {view});
  EXPECT_EQ(CallByName(attr, u"OwnerElement").ToObject().get(), view.get());
  CallByName(attr, u"OwnerElement", CallKind::Set, {Variant(nullptr)});
  EXPECT_FALSE(CallByName(attr, u"OwnerElement", CallKind::Get).ToObject());

  // Each failure is a numbered error. 13 is for a value of the wrong class or text that is not a
  // number or Boolean. 438 is for a member or call kind the object lacks, and 450 for a missing
  // argument.
  struct {
    std::function<void()> call;
    int32_t error;
  } failures[] = {
      {[&] { CallByName(attr, u"OwnerElement", CallKind::Set, {MakeRef<clsAttr>()}); }, 13},
      {[&] { CallByName(attr, u"OwnerElement", CallKind::Let, {view}); }, 438},
      {[&] { CallByName(attr, u"NodeIndex", CallKind::Let, {Variant(u"seven")}); }, 13},
      {[&] { CallByName(attr, u"IsID", CallKind::Let, {Variant(u"maybe")}); }, 13},
      {[&] { CallByName(attr, u"Name", CallKind::Let); }, 450},
      {[&] { CallByName(attr, u"ParentNode"); }, 438},
  };
  for (size_t i = 0; i < std::size(failures); ++i) EXPECT_EQ(ErrorOf(failures[i].call), failures[i].error) << i;
  EXPECT_EQ(CallByName(attr, u"Name").ToString(), u"id");  // failed assignments leave the fields alone
}

// ---- clsLSInput ----

TEST(LSInput, StreamHoldsTheStoredUnitsLowByteFirst) {
  struct {
    std::u16string text;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {u"", {}},
      {u"AB", {65, 0, 66, 0}},
      {std::u16string(u"A\0B", 3), {65, 0, 0, 0, 66, 0}},
      {u"\u00E9\u20AC", {0xE9, 0x00, 0xAC, 0x20}},
      {u"\U0001F600", {0x3D, 0xD8, 0x00, 0xDE}},            // a surrogate pair stays two units
      {std::u16string(1, char16_t{0xDC00}), {0x00, 0xDC}},  // an unpaired surrogate is kept as it is
      {u"\uFFFF", {0xFF, 0xFF}},
  };
  for (const auto& c : cases) {
    Ref<clsLSInput> inputRef = MakeRef<clsLSInput>();
    clsLSInput& input = *inputRef;
    input.StringData(c.text);
    EXPECT_EQ(input.LSInputStream(), c.bytes) << S(c.text);
  }
}

TEST(LSInput, AnswersCallsByName) {
  Ref<Object> input = CreateObject(u"Brindle.clsLSInput");
  struct {
    const char16_t* name;
    int32_t id;
    Variant value;
    std::u16string read;
  } fields[] = {
      {u"StringData", 0x40030000, Variant(u"<a>é</a>"), u"<a>é</a>"},
      {u"SystemId", 0x40030001, Variant(u"sys"), u"sys"},
      {u"PublicId", 0x40030002, Variant(u"-//pub"), u"-//pub"},
      {u"BaseURI", 0x40030003, Variant(u"dir/page.html"), u"dir/page.html"},
      {u"Encoding", 0x40030004, Variant(u"utf-8"), u"utf-8"},
      {u"CertifiedText", 0x40030005, Variant(1), u"True"},
  };
  for (const auto& f : fields) {
    SCOPED_TRACE(S(f.name));
    EXPECT_EQ(input->GetIDOfName(f.name), f.id);
    // Before any assignment the text fields read as empty, and CertifiedText, the row with
    // 0x40030005, reads as False.
    EXPECT_EQ(CallByName(input, f.name, CallKind::Get).ToString(), f.id == 0x40030005 ? u"False" : u"");
    CallByName(input, f.name, CallKind::Let, {f.value});
    EXPECT_EQ(CallByName(input, f.name, CallKind::Get).ToString(), f.read);
  }
  // Each field keeps its own value.
  EXPECT_EQ(RefCast<clsLSInput>(input)->SystemId(), u"sys");
  EXPECT_EQ(RefCast<clsLSInput>(input)->BaseURI(), u"dir/page.html");

  EXPECT_EQ(input->GetIDOfName(u"LSInputStream"), 0x68030000);
  // LSInputStream is computed from StringData, so setting "AB" gives the four bytes 65 0 66 0.
  CallByName(input, u"StringData", CallKind::Let, {Variant(u"AB")});
  const Variant stream = CallByName(input, u"lsinputstream", CallKind::Get);
  EXPECT_EQ(stream.Type(), VariantType::ByteArray);
  EXPECT_EQ(stream.AsByteArray(), (std::vector<uint8_t>{65, 0, 66, 0}));
  CallByName(input, u"StringData", CallKind::Let, {Variant(u"")});
  EXPECT_EQ(CallByName(input, u"LSInputStream").AsByteArray(), std::vector<uint8_t>{});
  // 438 because LSInputStream can only be read. 13 because StringData refuses Null rather than
  // treating it as empty text.
  EXPECT_EQ(ErrorOf([&] { CallByName(input, u"LSInputStream", CallKind::Let, {Variant(u"x")}); }), 438);
  EXPECT_EQ(ErrorOf([&] { CallByName(input, u"StringData", CallKind::Let, {Variant::Null()}); }), 13);
}

}  // namespace
}  // namespace brindle::test
