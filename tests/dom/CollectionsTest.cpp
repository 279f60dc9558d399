// Node lists, named node maps and the keyed collection behind them.

#include "TestSupport.h"

#include <brindle/dom/KeyedCollection.h>
#include <brindle/dom/clsAttr.h>
#include <brindle/dom/clsNamedNodeMap.h>
#include <brindle/dom/clsNodeList.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <iterator>
#include <ranges>

namespace brindle::test {
namespace {

// The text values of a collection in order. The tests store each keyed value as its own key, and values
// without a key with a leading "-".
std::string Values(const KeyedCollection& c) {
  std::string out;
  // KeyedCollection positions are one-based, so the walk runs from 1 to Count inclusive.
  for (int32_t p = 1; p <= c.Count(); ++p) {
    if (!out.empty()) out += " ";
    out += S(c.Item(p).ToString());
  }
  return out;
}

// ---- KeyedCollection ----

TEST(KeyedCollection, RefusesASecondKeyThatDiffersOnlyInLetterCase) {
  // Keys compare without letter case, also outside ASCII (É/é and the Cyrillic pair), but letter
  // by letter: ß and SS stay distinct keys. A duplicate key fails with 457.
  struct {
    const char* first;
    const char* second;
    bool refused;
  } cases[] = {
      {"href", "href", true}, {"href", "HREF", true}, {"Title", "tITLE", true}, {"ÉCOLE", "école", true},
      {"ДОМ", "дом", true},   {"href", "hre", false}, {"ß", "SS", false},       {"data-a", "data_a", false},
  };
  for (const auto& c : cases) {
    Ref<KeyedCollection> keysRef = MakeRef<KeyedCollection>();
    KeyedCollection& keys = *keysRef;
    keys.Add(U(c.first), U(c.first));
    EXPECT_EQ(ErrorOf([&] { keys.Add(U(c.second), U(c.second)); }), c.refused ? 457 : 0) << c.first << c.second;
    // A refused value leaves the collection as it was.
    EXPECT_EQ(Values(keys), c.refused ? std::string(c.first) : std::string(c.first) + " " + c.second);
    // This holds either way: a refused second key matches the first when case is ignored, and an
    // accepted one was just added.
    EXPECT_TRUE(keys.HasKey(U(c.second)));
  }
}

TEST(KeyedCollection, PositionsRunFromOneToCount) {
  Ref<KeyedCollection> cRef = MakeRef<KeyedCollection>();
  KeyedCollection& c = *cRef;
  // An empty collection has no position 1, so even the first item fails with error 9.
  EXPECT_EQ(ErrorOf([&] { c.Item(1); }), 9);
  c.Add(u"a", u"a");
  // A value added without a key still takes a position. By this file's convention its text starts
  // with -.
  c.Add(u"-b");
  EXPECT_EQ(c.Count(), 2);
  EXPECT_EQ(c.Item(1).ToString(), u"a");
  EXPECT_EQ(c.Item(2).ToString(), u"-b");
  // 0, negative positions, Count+1 and both int32 extremes all fail with 9; no position wraps
  // around.
  for (int32_t position : {0, -1, 3, INT_MIN, INT_MAX}) EXPECT_EQ(ErrorOf([&] { c.Item(position); }), 9) << position;
}

TEST(KeyedCollection, RemovesByKeyIgnoringLetterCase) {
  Ref<KeyedCollection> cRef = MakeRef<KeyedCollection>();
  KeyedCollection& c = *cRef;
  c.Add(u"A", u"A");
  c.Add(u"-b");
  c.Add(u"c", u"c");
  c.Add(u"D", u"D");

  // The lowercase key removes the value stored under "A", and the values after it move up one
  // position.
  c.Remove(u"a");
  EXPECT_EQ(Values(c), "-b c D");
  EXPECT_FALSE(c.HasKey(u"A"));

  // Missing keys and values without a key fail without a change.
  for (const char16_t* key : {u"a", u"b", u"-b", u"", u"x"}) EXPECT_EQ(ErrorOf([&] { c.Remove(key); }), 5);
  EXPECT_EQ(Values(c), "-b c D");

  c.Remove(u"d");
  EXPECT_EQ(Values(c), "-b c");
  // A removed key can be used again, and the other keys still guard against duplicates.
  c.Add(u"a", u"a");
  // C clashes with the remaining key c: removing A and D dropped only their own keys.
  EXPECT_EQ(ErrorOf([&] { c.Add(u"C", u"C"); }), 457);
  EXPECT_EQ(Values(c), "-b c a");
}

// ---- clsNodeList ----

// In "<p>a</p><p>b</p>" node 1 is the first p, 2 its text, 3 the second p, 4 its text.
class NodeList : public ::testing::Test {
 protected:
  // Each test gets a fresh parse, so lists and views changed by one test never reach another.
  Ref<clsDocument> doc = Parse("<p>a</p><p>b</p>");

  Ref<clsNodeList> Load(const Variant& array, Ref<clsDocument> from = nullptr) {
    // The document copies the array into a new list. Pass another document to build the list over
    // that document's nodes.
    return (from ? from : doc)->CreateNodeList(array);
  }
};

TEST_F(NodeList, TheDocumentHasTheNodesTheTestsAssume) {
  // Checks the node numbering stated above before the index-based tests rely on it.
  EXPECT_EQ(DescribeTop(*doc), "p(\"a\") p(\"b\")");
  EXPECT_EQ(doc->GetElementByIndex(3)->NodeName(), u"p");
  EXPECT_EQ(doc->GetElementByIndex(4)->NodeValue(), u"b");
}

TEST_F(NodeList, ItemsFollowTheBoundsOfTheCopiedArray) {
  // Lenght is the array's upper bound, not a count, and Item(i) reads array position i. Bounds
  // 0..2 give Lenght 2. Bounds 2..3 give Lenght 3, with positions 0 and 1 null. Bounds -1..1 give
  // Lenght 1, and the element at -1 is out of reach. Anything but an int32 array gives Lenght -1.
  // Two elements from INT_MAX would need an upper bound of INT_MAX+1, which does not fit, so they
  // also give -1.
  struct {
    const char* what;
    Variant array;
    int32_t lenght;
    std::vector<int32_t> items;  // node index of Item(0 .. Lenght); -1 for null
  } cases[] = {
      {"from 0", Variant::Int32Array(0, {1, 3, 4}), 2, {1, 3, 4}},
      {"one node", Variant::Int32Array(0, {2}), 0, {2}},
      {"no elements", Variant::Int32Array(0, {}), -1, {}},
      {"no elements above 0", Variant::Int32Array(5, {}), -1, {}},
      {"no array", Variant(), -1, {}},
      {"a number", Variant(3), -1, {}},
      {"bytes", Variant::ByteArray({1, 3}), -1, {}},
      {"from 2", Variant::Int32Array(2, {1, 3}), 3, {-1, -1, 1, 3}},
      {"from -1", Variant::Int32Array(-1, {1, 3, 4}), 1, {3, 4}},
      {"ending below 0", Variant::Int32Array(-5, {1, 3}), -4, {}},
      {"nodes the document lacks", Variant::Int32Array(0, {99, 3, -1}), 2, {-1, 3, -1}},
      {"upper bound past the 32-bit range", Variant::Int32Array(INT_MAX, {1, 3}), -1, {}},
      {"upper bound at the top", Variant::Int32Array(INT_MAX, {1}), INT_MAX, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Ref<clsNodeList> list = Load(c.array);
    EXPECT_EQ(list->Lenght(), c.lenght);
    for (size_t i = 0; i < c.items.size(); ++i) {
      Ref<clsElement> item = list->Item(static_cast<int32_t>(i));
      // Null items map to -1, so a missing node and a wrong node show up as different failures.
      EXPECT_EQ(item ? item->NodeIndex() : -1, c.items[i]) << "Item(" << i << ")";
    }
    for (int32_t outside : {-1, -2, INT_MIN}) EXPECT_FALSE(list->Item(outside)) << outside;
    // size() is Lenght+1, clamped at zero and computed in 64 bits. Lenght INT_MAX gives 2147483648
    // without overflow, and Lenght -4 gives 0.
    EXPECT_EQ(list->size(), static_cast<size_t>(std::max<int64_t>(int64_t{c.lenght} + 1, 0)));
    // The past-the-end check needs Lenght+1, which overflows int32 at INT_MAX, and the range walk
    // would then cover 2^31 positions.
    if (c.lenght < INT_MAX) {
      EXPECT_FALSE(list->Item(c.lenght + 1));
      std::vector<int32_t> walked;  // range-for visits Item(0) to Item(Lenght)
      for (Ref<clsElement> item : list) walked.push_back(item ? item->NodeIndex() : -1);
      EXPECT_EQ(walked, c.items);
    }
  }
}

// Because these classes are forward ranges, std::ranges algorithms accept them directly, as
// std::ranges::distance does below.
static_assert(std::ranges::forward_range<clsNodeList>);
static_assert(std::ranges::forward_range<clsNamedNodeMap>);

TEST_F(NodeList, RangeForWalksTheListTheLibraryReturns) {
  // The reference returned by the call keeps the list alive through the loop.
  std::string names;
  // The tag name P matches both lowercase p elements.
  for (Ref<clsElement> p : doc->GetElementsByTagName(u"P")) names += S(p->TextContent());
  EXPECT_EQ(names, "ab");
  // Node 0 is the document, and its children are the two p elements.
  EXPECT_EQ(std::ranges::distance(*doc->GetElementByIndex(0)->ChildNodes()), 2);
  // Iterating a null list must run zero times and not dereference it.
  for (Ref<clsElement> never : Ref<clsNodeList>()) ADD_FAILURE() << "a null list has no items " << never.get();
}

TEST_F(NodeList, AListThatWasNeverFilledIsEmpty) {
  Ref<clsNodeList> list = MakeRef<clsNodeList>();
  // A list that never received an array acts like one made from an empty array: Lenght -1, no
  // items, and equal to both kinds.
  EXPECT_EQ(list->Lenght(), -1);
  EXPECT_FALSE(list->Item(0));
  EXPECT_TRUE(list->IsEqual(MakeRef<clsNodeList>()));
  EXPECT_TRUE(list->IsEqual(Load(Variant::Int32Array(0, {}))));
}

TEST_F(NodeList, KeepsItsOwnCopyAndHandsOutNewViews) {
  Variant array = Variant::Int32Array(0, {1, 3});
  Ref<clsNodeList> list = Load(array);
  // Reassigning the source Variant after Load shows that the list holds its own copy.
  array = Variant::Int32Array(0, {4});

  Ref<clsElement> first = list->Item(0);
  Ref<clsElement> again = list->Item(0);
  // Each Item call makes a new element view, so the two references differ even for the same
  // position.
  EXPECT_NE(first.get(), again.get());
  first->NodeIndex(4);  // pointing a handed-out view elsewhere does not move the list
  EXPECT_EQ(list->Item(0)->NodeIndex(), 1);
  EXPECT_EQ(list->Lenght(), 1);
}

TEST_F(NodeList, IsEqualComparesNodeIndexesInOrder) {
  Ref<clsDocument> other = Parse("<i>x</i><b>y</b>");
  // The comparison walks positions 0 to Lenght and compares node indexes, ignoring the source
  // bounds and the document: {9,1,3} from -1 equals {1,3} from 0. A position with no node never
  // compares equal, whether it lies before the lower bound or past the document's nodes. So two
  // identical arrays starting at 1 are unequal.
  struct {
    const char* what;
    Variant a;
    Variant b;
    bool equal;
    // When false, the second list is built over a different document.
    bool sameDocument = true;
  } cases[] = {
      {"same indexes", Variant::Int32Array(0, {1, 3, 4}), Variant::Int32Array(0, {1, 3, 4}), true},
      {"other order", Variant::Int32Array(0, {1, 3}), Variant::Int32Array(0, {3, 1}), false},
      {"other length", Variant::Int32Array(0, {1, 3}), Variant::Int32Array(0, {1, 3, 4}), false},
      {"prefix", Variant::Int32Array(0, {1}), Variant::Int32Array(0, {1, 3}), false},
      {"both empty", Variant(), Variant::Int32Array(0, {}), true},
      {"other documents", Variant::Int32Array(0, {1, 2}), Variant::Int32Array(0, {1, 2}), true, false},
      {"same items, other bounds", Variant::Int32Array(-1, {9, 1, 3}), Variant::Int32Array(0, {1, 3}), true},
      {"a position before the lower bound", Variant::Int32Array(1, {1}), Variant::Int32Array(0, {1, 1}), false},
      {"lower bound above 0 on both", Variant::Int32Array(1, {1}), Variant::Int32Array(1, {1}), false},
      {"an index the document lacks", Variant::Int32Array(0, {1, 99}), Variant::Int32Array(0, {1, 99}), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Ref<clsNodeList> a = Load(c.a);
    Ref<clsNodeList> b = Load(c.b, c.sameDocument ? doc : other);
    EXPECT_EQ(a->IsEqual(b), c.equal);
    // Both directions must agree.
    EXPECT_EQ(b->IsEqual(a), c.equal);
  }
  Ref<clsNodeList> list = Load(Variant::Int32Array(0, {1, 3}));
  EXPECT_TRUE(list->IsEqual(list));
  // Comparing with null raises error 91 rather than returning false.
  EXPECT_EQ(ErrorOf([&] { list->IsEqual(nullptr); }), 91);
}

TEST_F(NodeList, AnswersCallsByName) {
  Ref<Object> list = Load(Variant::Int32Array(0, {1, 3}));
  EXPECT_EQ(CallByName(list, u"Lenght", CallKind::Get).ToInt32(), 1);
  // The text "1" converts to position 1, which is node 3. Item also answers a Get with an
  // argument, and position 2 lies past Lenght 1.
  Ref<Object> item = CallByName(list, u"item", CallKind::Method, {Variant(u"1")}).ToObject();
  EXPECT_EQ(CallByName(item, u"NodeIndex", CallKind::Get).ToInt32(), 3);
  EXPECT_FALSE(CallByName(list, u"Item", CallKind::Get, {2}).ToObject());
  EXPECT_TRUE(CallByName(list, u"IsEqual", CallKind::Method, {list}).ToBool());
  EXPECT_FALSE(CallByName(list, u"IsEqual", CallKind::Method, {MakeRef<clsNodeList>()}).ToBool());
  // DecrementEnumCounter is hidden but can still be called by name, and here it raises nothing.
  CallByName(list, u"DecrementEnumCounter");

  // Only the spelling Lenght is a member, so Length is error 438 like any unknown name. 91 is for
  // a null comparand, and 13 for an object of another class or text that is not a number.
  struct {
    std::function<void()> call;
    int32_t error;
  } failures[] = {
      {[&] { CallByName(list, u"IsEqual", CallKind::Method, {Variant(nullptr)}); }, 91},
      {[&] { CallByName(list, u"IsEqual", CallKind::Method, {MakeRef<clsAttr>()}); }, 13},
      {[&] { CallByName(list, u"Item", CallKind::Method, {Variant(u"first")}); }, 13},
      {[&] { CallByName(list, u"Item"); }, 450},
      {[&] { CallByName(list, u"Lenght", CallKind::Let, {5}); }, 438},
      {[&] { CallByName(list, u"Length"); }, 438},
  };
  for (size_t i = 0; i < std::size(failures); ++i) EXPECT_EQ(ErrorOf(failures[i].call), failures[i].error) << i;

  struct {
    const char16_t* name;
    int32_t id;
    bool hidden;
  } ids[] = {{u"IsEqual", 0x60030002, false},
             {u"Item", 0x60030003, false},
             {u"Lenght", 0x68030000, false},
             {u"DecrementEnumCounter", 0x60030004, true}};
  for (const auto& m : ids) {
    EXPECT_EQ(list->GetIDOfName(m.name), m.id) << S(m.name);
    // FindId reaches the same row as the name lookup and reports its hidden flag.
    EXPECT_EQ(list->Members()->FindId(m.id)->Hidden, m.hidden) << S(m.name);
  }
  EXPECT_TRUE(RefCast<clsNodeList>(CreateObject(u"Brindle.clsNodeList")));
}

// ---- clsNamedNodeMap ----

Ref<clsAttr> Attr(std::u16string_view name, std::u16string_view value = u"") {
  Ref<clsAttr> a = MakeRef<clsAttr>();
  a->Name(std::u16string(name));
  a->Value(std::u16string(value));
  return a;
}

Ref<clsNamedNodeMap> MapOf(Ref<KeyedCollection> items) {
  Ref<clsNamedNodeMap> map = MakeRef<clsNamedNodeMap>();
  // The map keeps the collection it is given, not a copy, as SharesTheCollectionItWasGiven shows.
  NamedNodeMapAccess::SetCollection(*map, std::move(items));
  return map;
}

// A map as an element's Attributes builds it: one attribute object per attribute, keyed by its name.
Ref<clsNamedNodeMap> AttributeMap(std::initializer_list<Ref<clsAttr>> attrs) {
  Ref<KeyedCollection> items = MakeRef<KeyedCollection>();
  // Each object is keyed by its name at the time it is added. Renaming it later changes the name
  // but not the key.
  for (const Ref<clsAttr>& a : attrs) items->Add(a, a->Name());
  return MapOf(items);
}

// The names of the attribute objects of a map in order.
std::string Names(clsNamedNodeMap& map) {
  std::string out;
  // Positions are zero-based, 0 to Lenght. Every item must be an attribute object, since the cast
  // result is dereferenced.
  for (int32_t i = 0; i <= map.Lenght(); ++i) {
    if (!out.empty()) out += " ";
    out += S(RefCast<clsAttr>(map.Item(i))->Name());
  }
  return out;
}

TEST(NamedNodeMap, AnEmptyMapFindsNothing) {
  // A map with no collection and a map over an empty one must answer alike.
  for (Ref<clsNamedNodeMap> map : {MakeRef<clsNamedNodeMap>(), MapOf(MakeRef<KeyedCollection>())}) {
    EXPECT_EQ(map->Lenght(), -1);
    EXPECT_FALSE(map->Item(0));
    EXPECT_FALSE(map->GetNamedItem(u"href"));
    EXPECT_FALSE(map->GetNamedItem(u""));
    // Removing an absent name is error 5, while GetNamedItem on the same name gives null.
    EXPECT_EQ(ErrorOf([&] { map->RemoveNamedItem(u"href"); }), 5);
    EXPECT_TRUE(map->IsEqual(MakeRef<clsNamedNodeMap>()));
  }
}

TEST(NamedNodeMap, ItemsCountFromZero) {
  Ref<clsAttr> href = Attr(u"href"), title = Attr(u"title");
  Ref<clsNamedNodeMap> map = AttributeMap({href, title});
  // Map positions start at 0 while the collection's start at 1, so two items give Lenght 1 and
  // Item(0) is the first.
  EXPECT_EQ(map->Lenght(), 1);
  EXPECT_EQ(map->Item(0).get(), href.get());
  EXPECT_EQ(map->Item(1).get(), title.get());
  for (int32_t outside : {-1, 2, INT_MAX, INT_MIN}) EXPECT_FALSE(map->Item(outside)) << outside;
}

TEST(NamedNodeMap, RangeForGivesTheItemsAsStored) {
  std::string attrs;
  // Range-for yields the stored Variants themselves, here attribute objects in source order.
  for (const Variant& item : Parse("<a href=x title=y>")->GetElementByIndex(1)->Attributes())
    attrs += S(RefCast<clsAttr>(item.ToObject())->Name()) + " ";
  EXPECT_EQ(attrs, "href title ");
  Ref<KeyedCollection> notations = MakeRef<KeyedCollection>();
  notations->Add(u"gif");
  notations->Add(u"png");
  Ref<clsNamedNodeMap> map = MapOf(notations);
  std::string names;
  // Plain text values come through as text here, though Item gives null for them.
  for (const Variant& item : map) names += S(item.ToString());
  EXPECT_EQ(names, "gifpng");
  EXPECT_EQ(map->size(), 2u);
  // Position 2 of two stored values fails with 9, the same error as an out-of-range collection
  // position.
  EXPECT_EQ(ErrorOf([&] { map->StoredItem(2); }), 9);
  EXPECT_EQ(MakeRef<clsNamedNodeMap>()->size(), 0u);
  for (const Variant& never : Ref<clsNamedNodeMap>()) ADD_FAILURE() << "a null map has no items " << never.IsEmpty();
}

TEST(NamedNodeMap, GetNamedItemMatchesLetterCase) {
  Ref<clsAttr> first = Attr(u"href", u"1"), title = Attr(u"Title"), renamed = Attr(u"data"), second = Attr(u"lang");
  Ref<clsNamedNodeMap> map = AttributeMap({first, title, renamed, second});
  // The lookup reads the objects' names, not the keys they were stored under.
  renamed->NodeName(u"x");
  second->NodeName(u"href");
  struct {
    const char16_t* name;
    clsAttr* found;
  } cases[] = {{u"href", first.get()}, {u"HREF", nullptr}, {u"Title", title.get()}, {u"title", nullptr},
               {u"x", renamed.get()},  {u"data", nullptr}, {u"lang", nullptr},      {u"", nullptr}};
  // Both first and second now read href and first is returned, so the walk stops at the first
  // match in order. lang finds nothing because its object was renamed.
  for (const auto& c : cases) EXPECT_EQ(map->GetNamedItem(c.name).get(), c.found) << S(c.name);
}

TEST(NamedNodeMap, RemoveNamedItemRemovesByKeyAndReturnsWhatTheLookupFinds) {
  struct {
    const char16_t* name;
    int32_t error;
    const char* returned;  // name of the returned object; "" for null
    const char* left;
  } cases[] = {
      {u"href", 0, "href", "Title x"},  {u"HREF", 0, "", "Title x"},  // the key matches, the exact-case lookup does not
      {u"title", 0, "", "href x"},      {u"Title", 0, "Title", "href x"},
      {u"x", 5, "", "href Title x"},   // found by name, but stored under another key
      {u"data", 0, "", "href Title"},  // the key of the renamed object
      {u"lang", 5, "", "href Title x"},
  };
  // Each case starts from a fresh map, so one removal never affects the next.
  for (const auto& c : cases) {
    SCOPED_TRACE(S(c.name));
    Ref<clsAttr> renamed = Attr(u"data");
    Ref<clsNamedNodeMap> map = AttributeMap({Attr(u"href"), Attr(u"Title"), renamed});
    renamed->NodeName(u"x");
    Ref<clsAttr> returned;
    // Removal goes by stored key, ignoring case. The returned object is what the exact-case name
    // lookup finds, so HREF and data remove an item yet return null. x is found by name but has no
    // such key, so it fails with 5 and removes nothing.
    EXPECT_EQ(ErrorOf([&] { returned = map->RemoveNamedItem(c.name); }), c.error);
    EXPECT_EQ(returned ? S(returned->Name()) : "", c.returned);
    EXPECT_EQ(Names(*map), c.left);
  }
}

TEST(NamedNodeMap, ValuesThatAreNotAttributeObjects) {
  // A map of notation names: plain text without keys.
  Ref<KeyedCollection> notations = MakeRef<KeyedCollection>();
  notations->Add(u"gif");
  notations->Add(u"png");
  Ref<clsNamedNodeMap> map = MapOf(notations);
  // Two text values give Lenght 1, and Item gives null for anything that is not an object.
  EXPECT_EQ(map->Lenght(), 1);
  EXPECT_FALSE(map->Item(0));
  EXPECT_FALSE(map->Item(1));
  EXPECT_EQ(ErrorOf([&] { map->GetNamedItem(u"gif"); }), 13);
  // A text value makes the name lookup fail with 13, and RemoveNamedItem fails the same way before
  // removing anything, so Count stays 2.
  EXPECT_EQ(ErrorOf([&] { map->RemoveNamedItem(u"gif"); }), 13);
  EXPECT_EQ(notations->Count(), 2);

  // The walk stops at a match, so only the values after it go unread.
  Ref<clsAttr> href = Attr(u"href");
  Ref<clsElement> view = Parse("<p>a</p>")->GetElementByIndex(1);
  Ref<KeyedCollection> mixed = MakeRef<KeyedCollection>();
  mixed->Add(href, u"href");
  mixed->Add(view, u"p");
  mixed->Add(u"text", u"text");
  mixed->Add(Ref<Object>(), u"nothing");
  map = MapOf(mixed);
  // href is the first value, so the lookup returns before it reaches the element view, the text or
  // the null object.
  EXPECT_EQ(map->GetNamedItem(u"href").get(), href.get());
  // Item returns any object, not only attribute objects, while text and a null object give null.
  EXPECT_EQ(map->Item(1).get(), view.get());
  EXPECT_FALSE(map->Item(2));
  EXPECT_FALSE(map->Item(3));
  // The name of href is not p, so the walk goes on to the element view and fails there with 13.
  EXPECT_EQ(ErrorOf([&] { map->GetNamedItem(u"p"); }), 13);
  // The lookup runs first and fails on the element view, so the text value is not removed and
  // Count stays 4.
  EXPECT_EQ(ErrorOf([&] { map->RemoveNamedItem(u"text"); }), 13);
  EXPECT_EQ(mixed->Count(), 4);
  // The lookup stops at href before it reaches any value that is not an attribute object, so this
  // removal succeeds.
  EXPECT_EQ(map->RemoveNamedItem(u"href").get(), href.get());
  EXPECT_EQ(mixed->Count(), 3);
}

TEST(NamedNodeMap, SharesTheCollectionItWasGiven) {
  Ref<KeyedCollection> items = MakeRef<KeyedCollection>();
  items->Add(Attr(u"href"), u"href");
  Ref<clsNamedNodeMap> map = MapOf(items);
  Ref<clsNamedNodeMap> twin = MapOf(items);
  // An item added straight to the collection shows up in a map made earlier.
  items->Add(Attr(u"title"), u"title");
  EXPECT_EQ(Names(*map), "href title");
  map->RemoveNamedItem(u"href");
  EXPECT_EQ(items->Count(), 1);
  EXPECT_EQ(Names(*twin), "title");
  // Two maps over one collection compare equal.
  EXPECT_TRUE(map->IsEqual(twin));
}

TEST(NamedNodeMap, IsEqualComparesObjectsByIdentity) {
  Ref<clsAttr> a = Attr(u"a"), b = Attr(u"b"), c = Attr(u"c");
  // Items compare by object identity, in order. A separately made attribute object with the same
  // name and value makes the maps unequal, while a map over an empty collection equals one with no
  // collection.
  struct {
    const char* what;
    Ref<clsNamedNodeMap> left;
    Ref<clsNamedNodeMap> right;
    bool equal;
  } cases[] = {
      {"same objects", AttributeMap({a, b}), AttributeMap({a, b}), true},
      {"other order", AttributeMap({a, b}), AttributeMap({b, a}), false},
      {"other length", AttributeMap({a, b}), AttributeMap({a, b, c}), false},
      {"equal copies", AttributeMap({a}), AttributeMap({Attr(u"a")}), false},
      {"empty and empty", AttributeMap({}), MakeRef<clsNamedNodeMap>(), true},
      {"empty and one", AttributeMap({}), AttributeMap({a}), false},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.what);
    EXPECT_EQ(t.left->IsEqual(t.right), t.equal);
    EXPECT_EQ(t.right->IsEqual(t.left), t.equal);
    EXPECT_TRUE(t.left->IsEqual(t.left));
  }
  // A null comparand is error 91, as with node lists.
  EXPECT_EQ(ErrorOf([&] { AttributeMap({a})->IsEqual(nullptr); }), 91);
}

TEST(NamedNodeMap, AnswersCallsByName) {
  Ref<clsAttr> href = Attr(u"href", u"/"), title = Attr(u"title");
  Ref<Object> map = AttributeMap({href, title});
  EXPECT_EQ(CallByName(map, u"Lenght", CallKind::Get).ToInt32(), 1);
  // Item answers a Get with a zero-based position. The lowercase call with "0" shows that name
  // lookup ignores case and that the text converts to a position.
  EXPECT_EQ(CallByName(map, u"Item", CallKind::Get, {1}).ToObject().get(), title.get());
  EXPECT_EQ(CallByName(map, u"item", CallKind::Method, {Variant(u"0")}).ToObject().get(), href.get());
  EXPECT_FALSE(CallByName(map, u"Item", CallKind::Get, {5}).ToObject());
  Ref<Object> found = CallByName(map, u"GetNamedItem", CallKind::Method, {Variant(u"href")}).ToObject();
  EXPECT_EQ(CallByName(found, u"Value").ToString(), u"/");
  // The name lookup stays exact-case even when called by name.
  EXPECT_FALSE(CallByName(map, u"GetNamedItem", CallKind::Method, {Variant(u"HREF")}).ToObject());
  EXPECT_TRUE(CallByName(map, u"IsEqual", CallKind::Method, {map}).ToBool());
  EXPECT_EQ(CallByName(map, u"RemoveNamedItem", CallKind::Method, {Variant(u"title")}).ToObject().get(), title.get());
  // One item is left after the removal, so Lenght is 0.
  EXPECT_EQ(CallByName(map, u"Lenght").ToInt32(), 0);
  CallByName(map, u"DecrementEnumCounter");

  // Removing title a second time is error 5 because its key is gone. GetNamedItem refuses Null as
  // a name with 13 rather than reading it as empty text.
  struct {
    std::function<void()> call;
    int32_t error;
  } failures[] = {
      {[&] { CallByName(map, u"RemoveNamedItem", CallKind::Method, {Variant(u"title")}); }, 5},
      {[&] { CallByName(map, u"IsEqual", CallKind::Method, {Variant()}); }, 91},
      {[&] { CallByName(map, u"IsEqual", CallKind::Method, {MakeRef<clsNodeList>()}); }, 13},
      {[&] { CallByName(map, u"GetNamedItem", CallKind::Method, {Variant::Null()}); }, 13},
      {[&] { CallByName(map, u"GetNamedItem"); }, 450},
      {[&] { CallByName(map, u"Lenght", CallKind::Let, {0}); }, 438},
  };
  for (size_t i = 0; i < std::size(failures); ++i) EXPECT_EQ(ErrorOf(failures[i].call), failures[i].error) << i;

  struct {
    const char16_t* name;
    int32_t id;
    bool hidden;
  } ids[] = {{u"Lenght", 0x68030001, false},       {u"IsEqual", 0x60030004, false},
             {u"GetNamedItem", 0x60030005, false}, {u"RemoveNamedItem", 0x60030006, false},
             {u"Item", 0x68030000, false},         {u"DecrementEnumCounter", 0x60030007, true}};
  for (const auto& m : ids) {
    EXPECT_EQ(map->GetIDOfName(m.name), m.id) << S(m.name);
    EXPECT_EQ(map->Members()->FindId(m.id)->Hidden, m.hidden) << S(m.name);
  }
  EXPECT_TRUE(RefCast<clsNamedNodeMap>(CreateObject(u"Brindle.clsNamedNodeMap")));
}

}  // namespace
}  // namespace brindle::test

namespace brindle::test {
namespace {

TEST(SetNamedItem, AttributesGoToTheElementOfTheMap) {
  // Node 1 is p, with a and b. Node 2 is q, whose A differs from p's a only in letter case.
  Ref<clsDocument> doc = Parse("<p a=1 b=2></p><q A=7></q>");
  Ref<clsElement> p = doc->GetElementByIndex(1);
  Ref<clsElement> q = doc->GetElementByIndex(2);
  Ref<clsNamedNodeMap> map = p->Attributes();
  const Ref<Object> oldA = map->Item(0);
  // CreateAttribute makes an object tied to no element, and SetNamedItem stores its value on the
  // map's element.
  Ref<clsAttr> a = doc->CreateAttribute(u"A");
  a->Value(u"9");
  EXPECT_EQ(map->SetNamedItem(a).get(), oldA.get());  // the namesake it replaced (letter case ignored)
  EXPECT_EQ(p->GetAttribute(u"a"), u"9");
  ASSERT_EQ(map->Lenght(), 1);  // the map follows its element
  EXPECT_EQ(RefCast<clsAttr>(map->Item(0))->Value(), u"9");
  // an attribute object made for another element still goes to the map's own element
  Ref<clsAttr> fromQ = q->GetAttributeNode(u"a");
  fromQ->Value(u"8");
  map->SetNamedItem(fromQ);
  EXPECT_EQ(p->GetAttribute(u"a"), u"8");
  EXPECT_EQ(q->GetAttribute(u"a"), u"7") << "the other element stays as it was";
  Ref<clsAttr> c = doc->CreateAttribute(u"c");
  c->Value(u"3");
  EXPECT_EQ(map->SetNamedItem(c).get(), c.get());  // no namesake: added
  ASSERT_EQ(map->Lenght(), 2);
  // Item(2) is the third attribute, after a and b. When nothing is replaced, SetNamedItem returns
  // the added object itself.
  EXPECT_EQ(RefCast<clsAttr>(map->Item(2))->Name(), u"c");
  EXPECT_EQ(p->GetAttribute(u"c"), u"3");
  // anything but an attribute object is refused before anything changes
  EXPECT_EQ(ErrorOf([&] { map->SetNamedItem(doc->CreateElement(u"a")); }), 13);
  EXPECT_EQ(ErrorOf([&] { CallByName(map, u"SetNamedItem", CallKind::Method, {Variant(q)}); }), 13);
  // Null is error 91 and a non-attribute 13, both raised before any change, so Lenght is still 2.
  EXPECT_EQ(ErrorOf([&] { map->SetNamedItem(nullptr); }), 91);
  EXPECT_EQ(map->Lenght(), 2);
  EXPECT_EQ(DescribeTop(*doc), "p[A=8 b=2 c=3] q[A=7]");  // the stored attribute brings its spelling
  // a map that belongs to no element and has no items finds no document
  EXPECT_EQ(ErrorOf([&] { MakeRef<clsNamedNodeMap>()->SetNamedItem(MakeRef<clsAttr>()); }), 5);
}

TEST(SetNamedItem, NodesTakeTheirNamesakesPlace) {
  Ref<clsDocument> doc = Parse("<r><x></x><y></y></r>");
  Ref<KeyedCollection> views = MakeRef<KeyedCollection>();
  // The map holds a view of x, node 2, with no key, so the replacement is matched by the node name
  // x.
  views->Add(Variant(doc->GetElementByIndex(2)));  // x
  Ref<clsNamedNodeMap> map = MakeRef<clsNamedNodeMap>();
  NamedNodeMapAccess::SetCollection(*map, views);
  Ref<clsElement> newX = doc->CreateElement(u"x");
  // The return value is the replaced view, still at node 2.
  EXPECT_EQ(CallByName(map->SetNamedItem(newX), u"NodeIndex").ToInt32(), 2);
  EXPECT_EQ(DescribeTop(*doc), "r(x y)");
  // Node 1 is r, and its first child is now the new x node.
  EXPECT_EQ(Nodes(*doc)[1].Children()[0], newX->NodeIndex());
  // The old x node keeps its index but no longer has a parent.
  EXPECT_EQ(Nodes(*doc)[2].ParentIndex, -1);
  Ref<clsElement> z = doc->CreateElement(u"z");
  map->SetNamedItem(z);  // no namesake: appended to the parent of the first item, which is detached now
  // The tree must stay consistent after a node is appended under a detached parent.
  EXPECT_EQ(CheckInvariants(Nodes(*doc)), "");
}

}  // namespace
}  // namespace brindle::test
