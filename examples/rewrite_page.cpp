// Reads a page into a document and writes it back out as markup, on standard output.
//
//   rewrite_page [FILE]      (default: the sample page next to this program's sources)

#include <brindle/brindle.h>

#include <cstdio>
#include <string>

#ifndef BRINDLE_SAMPLE_PAGE
#define BRINDLE_SAMPLE_PAGE "sample.html"
#endif

int main(int argc, char** argv) {
  const std::string path = argc > 1 ? argv[1] : BRINDLE_SAMPLE_PAGE;
  try {
    brindle::clsImplementationLS& ls = brindle::clsImplementationLS::Global();
    const brindle::Ref<brindle::clsParser> parser = ls.CreateLSParser();
    const brindle::Ref<brindle::clsDocument> doc = parser->ParseURI(brindle::FromUtf8(path));
    const std::string markup = brindle::ToUtf8(ls.CreateLSSerializer()->WriteToString(doc));
    std::fwrite(markup.data(), 1, markup.size(), stdout);
    std::fprintf(stderr, "\n%s: %d nodes, title \"%s\"\n", path.c_str(), doc->ElementCount() + 1,
                 brindle::ToUtf8(doc->Title()).c_str());
    return 0;
  } catch (const brindle::Error& e) {
    std::fprintf(stderr, "rewrite_page: %s: %s\n", path.c_str(), e.what());
    return 1;
  }
}
