// The library as one more peer in the shared benchmark rounds: the same command line, the same in-memory corpus
// and the same timing as the other parsers' drivers (see harness.h).
//
//   brindle_peer bench|once|mem [-r N] [-w N] [-P] [-l LABEL] PATH...
//
// parse   = ParseBytes of the file's bytes (decoding them to 16-bit text is part of the work), with one parser
//           for the whole run (making a parser reads Entities.dat).
// serialize = the markup of the document node as UTF-8 bytes (OuterHTMLUtf8), as the other peers hand out bytes.
// destroy = dropping the document's reference.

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

size_t Serialize(void* dom, std::string* copy) {
  const std::string bytes = static_cast<brindle::clsDocument*>(dom)->DocumentElement()->OuterHTMLUtf8();
  if (copy) *copy = bytes;
  return bytes.size();
}

void Destroy(void* dom) { static_cast<brindle::clsDocument*>(dom)->Release(); }

}  // namespace

int main(int argc, char** argv) {
  brindle::Ref<brindle::clsParser> parser;
  try {
    parser = brindle::MakeRef<brindle::clsParser>();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: no parser (%s); Entities.dat must lie beside the library\n", argv[0], e.what());
    return 1;
  }
  gParser = parser.get();
  const PeerOps ops{"brindle", true, Parse, Serialize, Destroy};
  return hb::run_main(argc, argv, ops);
}
