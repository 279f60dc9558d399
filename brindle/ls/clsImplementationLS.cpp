#include <brindle/ls/clsImplementationLS.h>

#include <brindle/ls/clsLSInput.h>
#include <brindle/ls/clsLSOutput.h>
#include <brindle/ls/clsLSSerializer.h>
#include <brindle/ls/clsParser.h>
#include <brindle/object/MemberLists.h>

namespace brindle {

clsImplementationLS& clsImplementationLS::Global() {
  // Objects live on the thread that made them, so each thread has its own global factory.
  thread_local const Ref<clsImplementationLS> global = MakeRef<clsImplementationLS>();
  return *global;
}

Ref<clsParser> clsImplementationLS::CreateLSParser(int32_t, std::u16string_view) { return MakeRef<clsParser>(); }

Ref<clsLSSerializer> clsImplementationLS::CreateLSSerializer() { return MakeRef<clsLSSerializer>(); }

Ref<clsLSInput> clsImplementationLS::CreateLSInput() { return MakeRef<clsLSInput>(); }

Ref<clsLSOutput> clsImplementationLS::CreateLSOutput() { return MakeRef<clsLSOutput>(); }

namespace {

constexpr MemberRow kImplementationLSMembers[] = {BRINDLE_MEMBERS_clsImplementationLS};
constexpr MemberTable kImplementationLSTable{kImplementationLSMembers, std::size(kImplementationLSMembers)};

}  // namespace

const MemberTable* clsImplementationLS::Members() const noexcept { return &kImplementationLSTable; }

}  // namespace brindle
