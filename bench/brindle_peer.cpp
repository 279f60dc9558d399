// The library as one more peer in the shared benchmark rounds: the same command line, the same in-memory corpus
// and the same timing as the other parsers' drivers (see harness.h). Built twice: brindle_peer (peer "brindle")
// reads with the forgiving reader and writes the described form; brindle_peer_html5 (peer "brindle-html5",
// BRINDLE_PEER_HTML5 defined) reads with the HTML5 reader and writes the HTML5 form.
//
//   brindle_peer bench|once|mem [-r N] [-w N] [-P] [-l LABEL] PATH...
//   brindle_peer_html5 bench|once|mem [-r N] [-w N] [-P] [-l LABEL] PATH...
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

#ifdef BRINDLE_PEER_HTML5
constexpr const char* kPeerName = "brindle-html5";
constexpr bool kHtml5 = true;
#else
constexpr const char* kPeerName = "brindle";
constexpr bool kHtml5 = false;
#endif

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
  brindle::WriteOptions options;
  options.Html5 = kHtml5;
  const std::string bytes = static_cast<brindle::clsDocument*>(dom)->DocumentElement()->OuterHTMLUtf8(options);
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
  if (kHtml5) parser->Mode(brindle::ParserMode_Html5);
  gParser = parser.get();
  const PeerOps ops{kPeerName, true, Parse, Serialize, Destroy};
  return hb::run_main(argc, argv, ops);
}
