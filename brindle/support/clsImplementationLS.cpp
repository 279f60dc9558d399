/*
 * A per-thread factory for parsers, serializers, and input and output objects, each call returning
 * a new object. The same factories are reachable by name through its member table.
 */
#include <brindle/support/clsImplementationLS.h>

#include <brindle/parser/clsLSInput.h>
#include <brindle/parser/clsParser.h>
#include <brindle/serializer/clsLSOutput.h>
#include <brindle/serializer/clsLSSerializer.h>

namespace brindle {

clsImplementationLS& clsImplementationLS::Global() {
  // Objects live on the thread that made them, so each thread has its own global factory.
  thread_local const Ref<clsImplementationLS> global = MakeRef<clsImplementationLS>();
  // The object lives until its thread ends, so the reference returned stays valid on that thread.
  return *global;
}

// Both arguments are ignored, so every parser is made the same way.
Ref<clsParser> clsImplementationLS::CreateLSParser(int32_t, std::u16string_view) { return MakeRef<clsParser>(); }

Ref<clsLSSerializer> clsImplementationLS::CreateLSSerializer() { return MakeRef<clsLSSerializer>(); }

Ref<clsLSInput> clsImplementationLS::CreateLSInput() { return MakeRef<clsLSInput>(); }

Ref<clsLSOutput> clsImplementationLS::CreateLSOutput() { return MakeRef<clsLSOutput>(); }

namespace {

// Casts without a check, so it relies on being called only with clsImplementationLS objects.
clsImplementationLS& Self(Object& o) { return static_cast<clsImplementationLS&>(o); }

constexpr MemberRow kImplementationLSMembers[] = {
    {u"CreateLSParser", 0x60030000, kMethod, 2, 2, false,
     [](Object& o, CallKind, std::vector<Variant>& a) -> Variant {
       // The first argument becomes an integer and the second text, though neither is used.
       return Self(o).CreateLSParser(a[0].ToInt32(), a[1].ToString());
     }},
    {u"CreateLSSerializer", 0x60030001, kMethod, 0, 0, false,
     [](Object& o, CallKind, std::vector<Variant>&) -> Variant { return Self(o).CreateLSSerializer(); }},
    {u"CreateLSInput", 0x60030002, kMethod, 0, 0, false,
     [](Object& o, CallKind, std::vector<Variant>&) -> Variant { return Self(o).CreateLSInput(); }},
    {u"CreateLSOutput", 0x60030003, kMethod, 0, 0, false,
     [](Object& o, CallKind, std::vector<Variant>&) -> Variant { return Self(o).CreateLSOutput(); }},
};
constexpr MemberTable kImplementationLSTable{kImplementationLSMembers, std::size(kImplementationLSMembers)};

}  // namespace

const MemberTable* clsImplementationLS::Members() const noexcept { return &kImplementationLSTable; }

}  // namespace brindle
