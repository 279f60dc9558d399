// Enumerating node lists and maps: results per call, positions, clones, and sources that go away.

#include "TestSupport.h"

#include <brindle/dom/clsEnumator.h>
#include <brindle/dom/clsLookupList.h>

namespace brindle::test {
namespace {

// One expected call to Next: the number of elements asked for, the result Next must return and the
// count it must report. In every table below the result is 0 when the count equals the number
// asked, zero included, and 1 when it is smaller, as in {2, 1, 1} for the last element.
struct Step {
  uint32_t asked;
  int32_t result;
  uint32_t fetched;
};

// Runs `steps` on `e`, checking each call's result and count; returns the node indexes fetched.
std::vector<int32_t> Walk(clsEnumator& e, std::initializer_list<Step> steps) {
  // Collects the NodeIndex of each fetched element across all steps, in fetch order, so a whole
  // walk is checked with one comparison.
  std::vector<int32_t> seen;
  for (const Step& s : steps) {
    // One slot more than asked, so even a zero-count step passes a pointer to a real Variant.
    std::vector<Variant> out(s.asked + 1);
    // 99 is a count no step expects, so a Next that leaves the count unwritten fails the check
    // below.
    uint32_t fetched = 99;
    EXPECT_EQ(e.Next(s.asked, out.data(), &fetched), s.result) << "asked " << s.asked;
    EXPECT_EQ(fetched, s.fetched) << "asked " << s.asked;
    // Only the first `fetched` slots are read; each must hold a node object, whose NodeIndex is
    // read by name.
    for (uint32_t i = 0; i < fetched; ++i) seen.push_back(CallByName(out[i].ToObject(), u"NodeIndex").ToInt32());
  }
  return seen;
}

// Gives each test the three children of the parsed root; the tests expect their NodeIndex values
// to be 1, 2 and 3.
class Enumeration : public ::testing::Test {
 protected:
  // Declared before `list` so it is built first; the initializer of `list` reads it.
  Ref<clsDocument> doc = Parse("<a/><b/><c/>");
  Ref<clsNodeList> list = doc->DocumentElement()->ChildNodes();
};

// After the third element the end is reported again on each later call, still with nothing
// fetched.
TEST_F(Enumeration, OneElementPerCallThenTheEnd) {
  EXPECT_EQ(Walk(*list->NewEnum(), {{1, 0, 1}, {1, 0, 1}, {1, 0, 1}, {1, 1, 0}, {1, 1, 0}}),
            (std::vector<int32_t>{1, 2, 3}));
}

// The zero-count call does not move the position, so the two-at-a-time walk still starts at the
// first element.
TEST_F(Enumeration, TwoAtATimeZeroAndNullCounts) {
  Ref<clsEnumator> e = list->NewEnum();
  EXPECT_EQ(Walk(*e, {{0, 0, 0}, {2, 0, 2}, {2, 1, 1}, {2, 1, 0}}), (std::vector<int32_t>{1, 2, 3}));
  e->Reset();
  Variant one;
  EXPECT_EQ(e->Next(1, &one, nullptr), 0);  // a null count pointer is accepted
  EXPECT_TRUE(one.IsObject());
}

// Skip(5) over three elements still returns 0, but it leaves the enumerator at the end, as the
// next step shows.
TEST_F(Enumeration, SkipResetAndClone) {
  Ref<clsEnumator> e = list->NewEnum();
  EXPECT_EQ(e->Skip(5), 0);
  EXPECT_EQ(Walk(*e, {{1, 1, 0}}), std::vector<int32_t>{});
  e->Reset();
  EXPECT_EQ(Walk(*e, {{2, 0, 2}}), (std::vector<int32_t>{1, 2}));
  Ref<clsEnumator> clone;
  // The clone starts at the original's position, after two elements, so its first fetch is the
  // third.
  EXPECT_EQ(e->Clone(clone), 0);
  EXPECT_EQ(Walk(*clone, {{1, 0, 1}}), std::vector<int32_t>{3});
  clone->Reset();
  EXPECT_EQ(Walk(*clone, {{1, 0, 1}}), std::vector<int32_t>{1});
  e.reset();  // the clone outlives its original
  // The clone was reset and advanced by one, so asking for five yields the remaining two, with
  // result 1.
  EXPECT_EQ(Walk(*clone, {{5, 1, 2}}), (std::vector<int32_t>{2, 3}));
}

// The notation map reports a length of 1, yet its enumerator ends on the first call with nothing
// fetched.
TEST_F(Enumeration, EmptyCollectionsAndMapsOfTextEndAtOnce) {
  Ref<clsNodeList> empty = doc->GetElementByIndex(1)->ChildNodes();
  EXPECT_EQ(Walk(*empty->NewEnum(), {{1, 1, 0}}), std::vector<int32_t>{});
  Ref<clsDocument> typed = Parse("<!DOCTYPE x p s n1 n2>");
  Ref<clsNamedNodeMap> notations = typed->DocType()->Notations();
  EXPECT_EQ(notations->Lenght(), 1);
  Variant item;
  uint32_t fetched = 9;
  EXPECT_EQ(notations->NewEnum()->Next(1, &item, &fetched), 1);
  EXPECT_EQ(fetched, 0u);
}

TEST_F(Enumeration, AnAttributeMapYieldsItsAttributeObjects) {
  Ref<clsDocument> d = Parse("<p a=1 b=2>");
  Ref<clsNamedNodeMap> map = d->GetElementByIndex(1)->Attributes();
  Ref<clsEnumator> e = map->NewEnum();
  Variant out[3];
  uint32_t fetched = 0;
  EXPECT_EQ(e->Next(3, out, &fetched), 1);
  // ASSERT stops here so that out[1] is never read when fewer were fetched.
  ASSERT_EQ(fetched, 2u);
  // The enumerator yields the map's own attribute objects, compared by address, in Item order.
  EXPECT_EQ(out[0].ToObject().get(), map->Item(0).get());
  EXPECT_EQ(out[1].ToObject().get(), map->Item(1).get());
}

// A source written by the test: counts the calls it receives.
struct CountingSource {
  Ref<Scripted> object = MakeRef<Scripted>();
  int items = 0, decrements = 0;
  uint64_t identity = 0;
  CountingSource() {
    // Answers Item with the object itself for indexes below 2 and with null from 2 on, counting
    // each call.
    object->On(u"Item", [this](std::vector<Variant>& a) -> Variant {
      ++items;
      return a[0].ToInt32() < 2 ? Variant(Ref<Object>(object)) : Variant(nullptr);
    });
    // Counts each end an enumerator announces to its source.
    object->On(u"DecrementEnumCounter", [this](std::vector<Variant>&) -> Variant {
      ++decrements;
      return {};
    });
    // An enumerator checks this identity, together with the address, against the registry before
    // it calls its source.
    identity = clsLookupList::ForThisThread().AddPointerToLookupList(object.get());
  }
  // Removing a pointer that is not registered is ignored, so this also runs after a test has
  // already removed the object.
  ~CountingSource() { clsLookupList::ForThisThread().RemovePointerFromLookupList(object.get()); }
  Ref<clsEnumator> Enumerator() {
    Ref<clsEnumator> e = MakeRef<clsEnumator>();
    e->AttachSource(object.get(), identity, 0, 0);
    return e;
  }
};

TEST(EnumerationSource, EnumeratorsAnnounceTheirEndOnlyToALivingSource) {
  CountingSource source;
  // An enumerator released without any call still announces its end once.
  source.Enumerator().reset();
  EXPECT_EQ(source.decrements, 1);
  Ref<clsEnumator> e = source.Enumerator();
  Ref<clsEnumator> clone;
  e->Clone(clone);
  e.reset();
  clone.reset();
  EXPECT_EQ(source.decrements, 3);  // clones announce theirs too
  Ref<clsEnumator> orphan = source.Enumerator();
  // The object stays alive, but once it is out of the registry its enumerators treat it as gone.
  clsLookupList::ForThisThread().RemovePointerFromLookupList(source.object.get());
  Variant v;
  uint32_t fetched = 9;
  EXPECT_EQ(orphan->Next(1, &v, &fetched), 1);
  EXPECT_EQ(fetched, 0u);
  const int itemsBefore = source.items;
  orphan.reset();
  EXPECT_EQ(source.decrements, 3);  // the source counted as gone: nothing was called
  EXPECT_EQ(source.items, itemsBefore);
}

TEST(EnumerationSource, ASourceDestroyedMidwayEndsTheEnumeration) {
  Ref<clsEnumator> e;
  {
    Ref<clsDocument> doc = Parse("<a/><b/><c/>");
    Ref<clsNodeList> list = doc->DocumentElement()->ChildNodes();
    e = list->NewEnum();
    EXPECT_EQ(Walk(*e, {{1, 0, 1}}), std::vector<int32_t>{1});
  }
  EXPECT_EQ(Walk(*e, {{1, 1, 0}, {2, 1, 0}}), std::vector<int32_t>{});
  // A new list made where the old one was is never taken for it.
  Ref<clsDocument> other = Parse("<x/><y/>");
  std::vector<Ref<clsNodeList>> lists;
  // Sixty-four new lists give the freed address room to be reused; the identity check keeps the
  // old enumerator from taking a new list for its source.
  for (int i = 0; i < 64; ++i) lists.push_back(other->DocumentElement()->ChildNodes());
  EXPECT_EQ(Walk(*e, {{1, 1, 0}}), std::vector<int32_t>{});
}

TEST(EnumerationRegistry, RegistersOnceAndForgetsCleanly) {
  clsLookupList& registry = clsLookupList::ForThisThread();
  const size_t before = registry.Count();
  Ref<Scripted> a = MakeRef<Scripted>();
  const uint64_t first = registry.AddPointerToLookupList(a.get());
  EXPECT_EQ(registry.AddPointerToLookupList(a.get()), first);  // twice: one entry, one identity
  EXPECT_EQ(registry.Count(), before + 1);
  EXPECT_TRUE(registry.IsCollectionPointerValid(a.get(), first));
  registry.RemovePointerFromLookupList(a.get());
  registry.RemovePointerFromLookupList(a.get());  // not registered: ignored
  EXPECT_EQ(registry.Count(), before);
  EXPECT_FALSE(registry.IsCollectionPointerValid(a.get(), first));
  EXPECT_FALSE(registry.ResolveCollectionPointer(a.get()));
  const uint64_t again = registry.AddPointerToLookupList(a.get());
  EXPECT_NE(again, first);  // the same address registered anew is a new identity
  EXPECT_FALSE(registry.IsCollectionPointerValid(a.get(), first));
  registry.RemovePointerFromLookupList(a.get());
}

TEST(EnumerationRegistry, NewEnumIsReachableByItsIdentifier) {
  Ref<clsDocument> doc = Parse("<a/>");
  Ref<clsNodeList> list = doc->DocumentElement()->ChildNodes();
  std::vector<Variant> none;
  // -4 is the identifier this test invokes as a Get with no arguments; the result must cast to an
  // enumerator.
  Ref<clsEnumator> e = RefCast<clsEnumator>(list->Invoke(-4, CallKind::Get, none).ToObject());
  ASSERT_TRUE(e);
  EXPECT_EQ(Walk(*e, {{2, 1, 1}}), std::vector<int32_t>{1});
  // The member with that identifier is marked hidden in the list's member table.
  EXPECT_TRUE(list->Members()->FindId(-4)->Hidden);
  Ref<clsNamedNodeMap> map = doc->GetElementByIndex(1)->Attributes();
  EXPECT_TRUE(RefCast<clsEnumator>(CallByName(map, u"NewEnum", CallKind::Get).ToObject()));
}

// A late-bound client walks a collection through the enumerator's members called by name.
TEST(EnumerationByName, NextSkipResetAndCloneAnswerByName) {
  Ref<clsDocument> doc = Parse("<a></a><b></b><c></c>");
  const Ref<Object> list = CallByName(doc->DocumentElement(), u"ChildNodes", CallKind::Get).ToObject();
  const Ref<Object> e = CallByName(list, u"NewEnum", CallKind::Get).ToObject();
  auto next = [&](int32_t count, int32_t expectResult, int32_t expectFetched) -> Variant {
    // The arguments are the count, a slot for the item and a slot for the fetched count; the call
    // writes both slots back into `a`.
    std::vector<Variant> a{count, Variant(), Variant()};
    // The method is called as "next" here and as "Next" on the clone, so names match without
    // regard to case.
    EXPECT_EQ(CallByName(e, u"next", CallKind::Method, a).ToInt32(), expectResult);
    EXPECT_EQ(a[2].ToInt32(), expectFetched);
    return a[1];
  };
  EXPECT_EQ(CallByName(next(1, 0, 1).ToObject(), u"NodeName").ToString(), u"a");
  EXPECT_EQ(CallByName(e, u"Skip", CallKind::Method, {1}).ToInt32(), 0);
  // Cloned after fetching a and skipping b, so the clone stands at c.
  const Ref<Object> clone = CallByName(e, u"Clone").ToObject();
  EXPECT_EQ(CallByName(next(1, 0, 1).ToObject(), u"NodeName").ToString(), u"c");
  // At the end, and for a zero count, the item slot is left Empty.
  EXPECT_TRUE(next(1, 1, 0).IsEmpty());
  EXPECT_TRUE(next(0, 0, 0).IsEmpty());
  std::vector<Variant> onlyCount{Variant(1)};
  EXPECT_EQ(CallByName(clone, u"Next", CallKind::Method, onlyCount).ToInt32(), 0);  // item and count may be left out
  EXPECT_EQ(CallByName(e, u"Reset").ToInt32(), 0);
  EXPECT_EQ(CallByName(next(1, 0, 1).ToObject(), u"NodeName").ToString(), u"a");
  // Asking for two elements through one item slot raises an error instead of fetching.
  EXPECT_EQ(ErrorOf([&] { next(2, 0, 0); }), 5);  // one variant holds one element
  EXPECT_EQ(ErrorOf([&] { CallByName(e, u"Skip", CallKind::Method, {-1}); }), 5);
  EXPECT_EQ(ErrorOf([&] { CallByName(e, u"Next"); }), 450);
}

TEST(EnumerationByName, TheLoadAndSaveFactoryIsOneGlobalObject) {
  // The name matches without regard to case and always yields the one global factory, while each
  // document request makes a new object.
  const Ref<Object> first = CreateObject(u"Brindle.clsImplementationLS");
  EXPECT_EQ(first.get(), &clsImplementationLS::Global());
  EXPECT_EQ(CreateObject(u"brindle.clsimplementationls"), first);
  EXPECT_NE(CreateObject(u"Brindle.clsDocument"), CreateObject(u"Brindle.clsDocument"));
}

}  // namespace
}  // namespace brindle::test
