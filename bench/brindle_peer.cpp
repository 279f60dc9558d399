// The library as one more peer in the shared benchmark rounds: the same command line, the same in-memory corpus
// and the same timing as the other parsers' drivers (see harness.h).
//
//   brindle_peer bench|once|mem [-r N] [-w N] [-P] [-l LABEL] PATH...
//
// parse   = ParseBytes of the file's bytes (decoding them to 16-bit text is part of the work), with one parser
//           for the whole run (making a parser reads Entities.dat).
// destroy = dropping the document's reference.
// The library has no markup writer yet, so this peer is parse-only; serialize joins when the writer lands.

#include <brindle/brindle.h>

#include "harness.h"

#include <cstdio>
#include <exception>
#include <string>

namespace {

brindle::clsParser* gParser = nullptr;  // held alive by main for the whole run

void* Parse(const std::string& in) {
  try {
    brindle::Ref<brindle::clsDocument> doc = gParser->ParseBytes(in);
    return doc.detach();  // the handle carries the document's reference
  } catch (const std::exception& e) {
    std::fprintf(stderr, "parse failed: %s\n", e.what());
    return nullptr;
  }
}

// No writer yet: never called while can_serialize is false (dump mode is refused in main).
size_t Serialize(void*, std::string*) { return 0; }

void Destroy(void* dom) { static_cast<brindle::clsDocument*>(dom)->Release(); }

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::string(argv[1]) == "dump") {
    std::fprintf(stderr, "%s: dump needs the markup writer, which the library does not have yet\n", argv[0]);
    return 2;
  }
  brindle::Ref<brindle::clsParser> parser;
  try {
    parser = brindle::MakeRef<brindle::clsParser>();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: no parser (%s); Entities.dat must lie beside the library\n", argv[0], e.what());
    return 1;
  }
  gParser = parser.get();
  const PeerOps ops{"brindle", false, Parse, Serialize, Destroy};
  return hb::run_main(argc, argv, ops);
}
