/*
 * Holds the attribute value object's out-of-line members and its dispatch table. Each row of
 * kAttrMembers pairs a scripted name and id with the call kinds it accepts and a handler. The
 * handler casts the receiver back to clsAttr, then either stores the converted new value or
 * returns the current one. Members() hands every clsAttr the same static table.
 */
#include <brindle/node/clsAttr.h>

#include <brindle/node/clsElement.h>

#include <iterator>

namespace brindle {

clsAttr::clsAttr() = default;
clsAttr::~clsAttr() = default;

Ref<clsElement> clsAttr::OwnerElement() const noexcept { return ownerElement_; }

void clsAttr::OwnerElement(Ref<clsElement> value) noexcept { ownerElement_ = std::move(value); }

namespace {

// This is an unchecked downcast. It relies on kAttrTable sitting in an unnamed namespace and being
// returned only by clsAttr::Members.
clsAttr& Self(Object& o) { return static_cast<clsAttr&>(o); }

constexpr MemberRow kAttrMembers[] = {
    {u"NodeIndex", 0x40030000, kGet | kLet, 0, 0, false,
     [](Object& o, CallKind k, std::vector<Variant>& a) -> Variant {
       // Any call kind other than Let falls through to the read, so a get returns the field
       // wrapped in a Variant.
       if (k == CallKind::Let) {
         Self(o).NodeIndex(args::NewValue(a).ToInt32());
         return {};
       }
       return Self(o).NodeIndex();
     }},
    {u"AttrIndex", 0x40030001, kGet | kLet, 0, 0, false,
     [](Object& o, CallKind k, std::vector<Variant>& a) -> Variant {
       if (k == CallKind::Let) {
         Self(o).AttrIndex(args::NewValue(a).ToInt32());
         return {};
       }
       return Self(o).AttrIndex();
     }},
    {u"OwnerElement", 0x40030002, kGet | kSet, 0, 0, false,
     [](Object& o, CallKind k, std::vector<Variant>& a) -> Variant {
       if (k == CallKind::Set) {
         // OwnerElement takes Set, the object assignment, rather than Let, and the new object is
         // read from the last argument.
         Self(o).OwnerElement(args::Object<clsElement>(a, a.size() - 1));
         return {};
       }
       return Self(o).OwnerElement();
     }},
    {u"Name", 0x40030003, kGet | kLet, 0, 0, false, &TextProperty<clsAttr, &clsAttr::Name, &clsAttr::Name>},
    {u"Specified", 0x40030004, kGet | kLet, 0, 0, false,
     [](Object& o, CallKind k, std::vector<Variant>& a) -> Variant {
       if (k == CallKind::Let) {
         Self(o).Specified(args::NewValue(a).ToBool());
         return {};
       }
       return Self(o).Specified();
     }},
    {u"Value", 0x40030005, kGet | kLet, 0, 0, false, &TextProperty<clsAttr, &clsAttr::Value, &clsAttr::Value>},
    {u"IsID", 0x40030006, kGet | kLet, 0, 0, false,
     [](Object& o, CallKind k, std::vector<Variant>& a) -> Variant {
       if (k == CallKind::Let) {
         Self(o).IsID(args::NewValue(a).ToBool());
         return {};
       }
       return Self(o).IsID();
     }},
    {u"NodeName", 0x68030001, kGet | kLet, 0, 0, false, &TextProperty<clsAttr, &clsAttr::NodeName, &clsAttr::NodeName>},
    {u"NodeValue", 0x68030000, kGet | kLet, 0, 0, false,
     &TextProperty<clsAttr, &clsAttr::NodeValue, &clsAttr::NodeValue>},
};
// std::size keeps the row count in step with the array above when rows are added.
constexpr MemberTable kAttrTable{kAttrMembers, std::size(kAttrMembers)};

}  // namespace

const MemberTable* clsAttr::Members() const noexcept { return &kAttrTable; }

}  // namespace brindle
