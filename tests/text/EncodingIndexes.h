#pragma once
// The Encoding Standard's index tables (indexes.json), read once for the suites that check the decoders against
// them. The folder comes from BRINDLE_ENCODING_REFERENCE_DIR (the environment variable, else the build setting).

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace brindle::test {

// The index tables: each name with its values (-1 for null); gb18030-ranges as its pairs, flattened. Empty when
// the file is not there.
using Indexes = std::map<std::string, std::vector<long>>;

inline const Indexes& LoadIndexes() {
  static const Indexes indexes = [] {
    const char* fromEnvironment = std::getenv("BRINDLE_ENCODING_REFERENCE_DIR");
    const std::filesystem::path dir =
        fromEnvironment && *fromEnvironment ? fromEnvironment : BRINDLE_ENCODING_REFERENCE_DIR;
    std::ifstream file(dir / "indexes.json");
    std::stringstream buffer;
    buffer << file.rdbuf();
    const std::string s = buffer.str();
    Indexes out;
    // The file is one object of arrays of numbers, nulls and (for the ranges) arrays of two numbers.
    for (size_t i = s.find('"'); i != std::string::npos; i = s.find('"', i)) {
      const size_t close = s.find('"', i + 1);
      std::vector<long>& values = out[s.substr(i + 1, close - i - 1)];
      i = s.find('[', close) + 1;
      for (int depth = 1; depth > 0 && i < s.size();) {
        const char c = s[i];
        if (c == '[' || c == ']') {
          depth += c == '[' ? 1 : -1;
          ++i;
        } else if (c == 'n') {
          values.push_back(-1);
          i += 4;
        } else if (c >= '0' && c <= '9') {
          size_t used = 0;
          values.push_back(std::stol(s.substr(i, 16), &used));
          i += used;
        } else {
          ++i;
        }
      }
    }
    return out;
  }();
  return indexes;
}

}  // namespace brindle::test
