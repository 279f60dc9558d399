// The object layer: reference counts, variants and their conversions, calls by name, creation by name.

#include "TestSupport.h"

#include <brindle/dom/clsEnumator.h>

#include <cmath>
#include <set>
#include <string>
#include <type_traits>

namespace brindle::test {
namespace {

struct Counted : Object {
  static inline int destroyed = 0;
  ~Counted() override { ++destroyed; }
};

TEST(Ref, CountsReferencesAndDestroysOnce) {
  Counted::destroyed = 0;
  {
    Ref<Counted> a = MakeRef<Counted>();
    EXPECT_EQ(a->RefCount(), 1u);
    {
      Ref<Counted> b = a;
      Ref<Object> c = b;
      EXPECT_EQ(a->RefCount(), 3u);
      EXPECT_EQ(c.get(), a.get());
      Ref<Counted> moved = std::move(b);
      EXPECT_EQ(a->RefCount(), 3u);
      EXPECT_FALSE(b);
    }
    EXPECT_EQ(a->RefCount(), 1u);
    Variant v(a);
    EXPECT_EQ(a->RefCount(), 2u);
    EXPECT_EQ(v.ToObject().get(), a.get());
    Ref<Counted>& same = a;
    a = same;  // assigning a reference to itself keeps the object
    EXPECT_EQ(a->RefCount(), 2u);
  }
  EXPECT_EQ(Counted::destroyed, 1);
}

// Library objects are made only by MakeRef: one made on the stack would be deleted by the first counted reference
// taken to it. Neither a local object nor a plain delete compiles.
template <class... T>
constexpr bool NoneLivesOnTheStack() {
  return (!std::is_destructible_v<T> && ...);
}
static_assert(NoneLivesOnTheStack<clsDocument, clsElement, clsAttr, clsNodeList, clsNamedNodeMap, KeyedCollection,
                                  clsEnumator, clsParser, clsLSInput, clsLSSerializer, clsLSOutput, clsStringBuilder,
                                  clsImplementation, clsImplementationLS, clsDocumentType>());

TEST(Variant, ConvertsToNumbersAsAutomationDoes) {
  struct {
    Variant v;
    int32_t asInt;
  } cases[] = {{Variant(), 0},       {Variant(true), -1},     {Variant(false), 0},    {Variant(7), 7},
               {Variant(2.5), 2},    {Variant(3.5), 4},       {Variant(-2.5), -2},    {Variant(u" 12 "), 12},
               {Variant(u"-3"), -3}, {Variant(u"1e3"), 1000}, {Variant(u"&H1F"), 31}, {Variant(u"2.5"), 2}};
  for (const auto& c : cases) EXPECT_EQ(c.v.ToInt32(), c.asInt) << S(Variant(c.v).ToString());
  EXPECT_DOUBLE_EQ(Variant(u"0.25").ToDouble(), 0.25);
}

TEST(Variant, ConvertsToText) {
  EXPECT_EQ(Variant().ToString(), u"");
  EXPECT_EQ(Variant(true).ToString(), u"True");
  EXPECT_EQ(Variant(-42).ToString(), u"-42");
  EXPECT_EQ(Variant(1.5).ToString(), u"1.5");
  EXPECT_EQ(Variant(0.0).ToString(), u"0");
  EXPECT_TRUE(Variant(u"TRUE").ToBool());
  EXPECT_FALSE(Variant(u"0").ToBool());
}

TEST(Variant, ValuesWithoutTheAskedFormAreTypeMismatches) {
  const Ref<Object> plain = MakeRef<Counted>();
  std::vector<std::function<void()>> fails = {
      [] { Variant(u"abc").ToInt32(); },
      [] { Variant(u"").ToDouble(); },
      [] { Variant(u"1x").ToInt32(); },
      [] { Variant::Null().ToInt32(); },
      [] { Variant::Null().ToString(); },
      [] { Variant(5).ToObject(); },
      [] { Variant(u"yes").ToBool(); },
      [&] { Variant(plain).ToString(); },
      [] { Variant::Int32Array(0, {1}).ToInt32(); },
      [] { Variant(1).AsInt32Array(); },
  };
  for (size_t i = 0; i < fails.size(); ++i) EXPECT_EQ(ErrorOf(fails[i]), 13) << i;
  EXPECT_EQ(ErrorOf([] { Variant(3e9).ToInt32(); }), 6);
}

// Narrow text and other pointers do not become a Variant: a literal used to turn into the flag true, so
// HasAttribute("href") answered false and CreateElement by name made an element named "True".
template <class E>
concept AcceptsNarrowName = requires(E& e) {
  e.HasAttribute("href");
};
static_assert(!AcceptsNarrowName<clsElement>);
static_assert(!std::is_convertible_v<const char (&)[4], Variant>);
static_assert(!std::is_constructible_v<Variant, const char*>);
static_assert(!std::is_constructible_v<Variant, const wchar_t*>);
static_assert(!std::is_constructible_v<Variant, void*>);
static_assert(!std::is_constructible_v<Variant, Object*>);
static_assert(!std::is_constructible_v<Variant, int (*)()>);
static_assert(std::is_convertible_v<const char16_t (&)[4], Variant>);
static_assert(std::is_convertible_v<char16_t*, Variant>);
static_assert(std::is_convertible_v<bool, Variant>);

TEST(Variant, FlagsStayFlagsAndTextStaysText) {
  EXPECT_EQ(Variant(true).Type(), VariantType::Boolean);
  EXPECT_EQ(Variant(u"div").ToString(), u"div");
  Ref<Object> d = CreateObject(u"Brindle.clsDocument");
  Ref<Object> div = CallByName(d, u"CreateElement", CallKind::Method, {u"div"}).ToObject();
  EXPECT_EQ(CallByName(div, u"NodeName").ToString(), u"div");
}

TEST(Variant, HoldsArraysWithTheirBounds) {
  Variant v = Variant::Int32Array(1, {5, 7, 9});
  EXPECT_EQ(v.Type(), VariantType::Int32Array);
  EXPECT_EQ(v.AsInt32Array().LowerBound, 1);
  EXPECT_EQ(v.AsInt32Array().UpperBound(), 3);
  EXPECT_EQ(Variant::ByteArray({65, 0}).AsByteArray().size(), 2u);
  EXPECT_TRUE(Variant(nullptr).IsObject());
  EXPECT_FALSE(Variant(nullptr).ToObject());
}

// A client object written in C++ with its own member table, built with the library's typed adapters.
class Counter : public Object {
 public:
  int32_t value = 0;
  int32_t Value() const { return value; }
  void Value(int32_t v) { value = v; }
  /// Adds the value, times `scale`, to `target` in place and returns the sum.
  int32_t AddTo(int32_t& target, int32_t scale) { return target += value * scale; }
  const MemberTable* Members() const noexcept override;
};

constexpr MemberRow kCounterRows[] = {
    Row(u"Value", 0, BRINDLE_PROPERTY(Counter, Value)),
    Row(u"AddTo", 1, Method<&Counter::AddTo, 1>),
};
constexpr MemberTable kCounterTable{kCounterRows, std::size(kCounterRows)};
const MemberTable* Counter::Members() const noexcept { return &kCounterTable; }

TEST(CallByName, ReachesClientMembersAndWritesArgumentsBack) {
  Ref<Object> counter = MakeRef<Counter>();
  CallByName(counter, u"value", CallKind::Let, {Variant(5)});
  EXPECT_EQ(CallByName(counter, u"VALUE").ToInt32(), 5);  // a method call reaches a property get
  std::vector<Variant> args{Variant(10)};
  EXPECT_EQ(CallByName(counter, u"AddTo", CallKind::Method, args).ToInt32(), 15);
  EXPECT_EQ(args[0].ToInt32(), 15);
  std::vector<Variant> scaled{Variant(1), Variant(3)};
  CallByName(counter, u"addto", CallKind::Get, scaled);  // a property read reaches a method
  EXPECT_EQ(scaled[0].ToInt32(), 16);
  EXPECT_EQ(Variant(counter).ToInt32(), 5);  // the default member gives the object's value
}

TEST(CallByName, ReportsMissingMembersNullObjectsAndWrongCalls) {
  Ref<Object> counter = MakeRef<Counter>();
  EXPECT_EQ(ErrorOf([&] { CallByName(counter, u"Nope"); }), 438);
  EXPECT_EQ(ErrorOf([&] { CallByName(Ref<Object>(), u"Value"); }), 91);
  EXPECT_EQ(ErrorOf([&] { CallByName(counter, u"AddTo"); }), 450);
  EXPECT_EQ(ErrorOf([&] { CallByName(counter, u"AddTo", CallKind::Method, {1, 2, 3}); }), 450);
  EXPECT_EQ(ErrorOf([&] { CallByName(counter, u"AddTo", CallKind::Let, {1, 2}); }), 438);
  // The description names the member.
  EXPECT_EQ(DescriptionOf([&] { CallByName(counter, u"Nope"); }),
            "Object doesn't support this property or method: Nope");
  EXPECT_EQ(DescriptionOf([&] {
              CallByName(counter, u"AddTo", CallKind::Let, {1, 2});
            }),
            "Object doesn't support this property or method: AddTo");
  std::vector<Variant> none;
  EXPECT_EQ(DescriptionOf([&] { counter->Invoke(77, CallKind::Method, none); }),
            "Object doesn't support this property or method: member identifier 77");
  EXPECT_EQ(ErrorOf([&] { CallByName(MakeRef<Counted>(), u"Value"); }), 438);  // an object without a table
  EXPECT_EQ(counter->GetIDOfName(u"nope"), -1);
}

TEST(Error, CarriesTheFailureCodeThatClientsSee) {
  // Script clients see error n as 0x800A0000 combined with n: a member's error keeps its number there, and a
  // number wider than 16 bits cannot leave the facility of run-time errors.
  Ref<Object> counter = MakeRef<Counter>();
  try {
    CallByName(counter, u"Nope");
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_EQ(e.HResult(), 0x800A01B6u);
  }
  EXPECT_EQ(Error(9).HResult(), 0x800A0009u);
  EXPECT_EQ(Error(0x10005).HResult() & 0xFFFF0000u, 0x800A0000u);
}

TEST(NodeTypeName, NamesEachKindApartAndLeavesOtherValuesToTheCaller) {
  std::set<std::string> names;
  for (const NodeType kind : {DOMElement, DOMAttribute, DOMText, DOMCDataSection, DOMEntityReference, DOMEntity,
                              DOMProcessingInstruction, DOMComment, DOMDocument, DOMDocumentType, DOMNotation}) {
    const char* name = NodeTypeName(kind, nullptr);
    ASSERT_NE(name, nullptr) << kind;
    EXPECT_TRUE(names.insert(name).second) << name;
  }
  EXPECT_STREQ(NodeTypeName(DOMCDataSection, "node"), "cdata");
  for (const int32_t other : {0, 11, 13, -1}) EXPECT_STREQ(NodeTypeName(other, "node"), "node") << other;
}

TEST(CreateObject, MakesLibraryClassesByName) {
  Ref<Object> doc = CreateObject(u"Brindle.clsDocument");
  ASSERT_TRUE(RefCast<clsDocument>(doc));
  EXPECT_EQ(CallByName(doc, u"ElementCount").ToInt32(), -1);
  EXPECT_FALSE(CallByName(doc, u"DocumentElement").ToObject());
  EXPECT_EQ(ErrorOf([&] { CallByName(doc, u"ElementCount", CallKind::Let, {5}); }), 9);
  EXPECT_TRUE(RefCast<clsParser>(CreateObject(u"brindle.clsparser")));
  EXPECT_EQ(ErrorOf([] { CreateObject(u"Brindle.NoSuchClass"); }), 429);
}

TEST(CallByName, ReachesLibraryMembersWithTheirIdentifiers) {
  Ref<clsDocument> doc = Parse("<p>x</p>");
  EXPECT_EQ(doc->GetIDOfName(u"getelementbyindex"), 0x6003000A);
  EXPECT_EQ(doc->GetIDOfName(u"DocumentElement"), 0);
  Ref<Object> p = CallByName(doc, u"GetElementByIndex", CallKind::Method, {1}).ToObject();
  EXPECT_EQ(CallByName(p, u"NodeName").ToString(), u"p");
  EXPECT_EQ(p->GetIDOfName(u"NodeIndex"), 0x40030001);
  CallByName(p, u"NodeIndex", CallKind::Let, {2});
  EXPECT_EQ(CallByName(p, u"NodeType").ToInt32(), DOMText);
  CallByName(p, u"NodeIndex", CallKind::Let, {99});
  EXPECT_EQ(ErrorOf([&] { CallByName(p, u"NodeName"); }), 9);
  EXPECT_EQ(ErrorOf([] { CallByName(CreateObject(u"Brindle.clsElement"), u"NodeName"); }), 91);
}

}  // namespace
}  // namespace brindle::test
