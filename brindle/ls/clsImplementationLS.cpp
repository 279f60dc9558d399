/*
 * Creates the load-and-save objects: each Create method returns a new heap object made by MakeRef,
 * and Global hands back one factory per calling thread.
 */
#include <brindle/ls/clsImplementationLS.h>

#include <brindle/ls/clsLSInput.h>
#include <brindle/ls/clsLSOutput.h>
#include <brindle/ls/clsLSSerializer.h>
#include <brindle/ls/clsParser.h>
#include <brindle/object/OutOfMemory.h>

namespace brindle {

clsImplementationLS& clsImplementationLS::Global() try {
  // Objects live on the thread that made them, so each thread has its own global factory.
  thread_local const Ref<clsImplementationLS> global = MakeRef<clsImplementationLS>();
  return *global;
}
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

Ref<clsParser> clsImplementationLS::CreateLSParser(int32_t, std::u16string_view) try { return MakeRef<clsParser>(); }
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

Ref<clsLSSerializer> clsImplementationLS::CreateLSSerializer() try { return MakeRef<clsLSSerializer>(); }
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

Ref<clsLSInput> clsImplementationLS::CreateLSInput() try { return MakeRef<clsLSInput>(); }
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

Ref<clsLSOutput> clsImplementationLS::CreateLSOutput() try { return MakeRef<clsLSOutput>(); }
BRINDLE_OUT_OF_MEMORY_IS_ERROR_7

}  // namespace brindle
