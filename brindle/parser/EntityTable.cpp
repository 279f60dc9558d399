/*
 * Splits the entity file's text into CR LF lines and parses each "name;code" line into an entry
 * with a 16-bit unit. Once all lines are read, it builds two lookups: an array indexed by code
 * minus the lowest code, and a map from name to entry number. Malformed lines raise errors that
 * give their line number.
 */
#include <brindle/parser/EntityTable.h>

#include <brindle/object/Error.h>
#include <brindle/platform/Files.h>
#include <brindle/text/TextConvert.h>

#include <algorithm>
#include <climits>

namespace brindle {

namespace {

std::u16string LineError(size_t line, const char* what) {
  std::u16string s = u"Entities.dat, line ";
  for (char c : std::to_string(line)) s += static_cast<char16_t>(c);
  s += u": ";
  while (*what) s += static_cast<char16_t>(*what++);
  return s;
}

// A code field: surrounding spaces, an optional sign, decimal digits.
int32_t ParseCode(std::u16string_view f, size_t line) {
  size_t b = 0, e = f.size();
  while (b < e && f[b] == u' ') ++b;
  while (e > b && f[e - 1] == u' ') --e;
  f = f.substr(b, e - b);
  bool negative = false;
  if (!f.empty() && (f[0] == u'+' || f[0] == u'-')) {
    negative = f[0] == u'-';
    f.remove_prefix(1);
  }
  if (f.empty()) Raise(ErrorNumber::TypeMismatch, LineError(line, "the code is not a number"));
  int64_t v = 0;
  for (char16_t c : f) {
    if (c < u'0' || c > u'9') Raise(ErrorNumber::TypeMismatch, LineError(line, "the code is not a number"));
    // Clamping at 2^40 keeps long digit strings from overflowing; any clamped value still fails
    // the range check below.
    v = std::min<int64_t>(v * 10 + (c - u'0'), int64_t{1} << 40);
  }
  if (negative) v = -v;
  if (v < -32768 || v > 32767) Raise(ErrorNumber::Overflow, LineError(line, "the code is outside -32768 to 32767"));
  return static_cast<int32_t>(v);
}

}  // namespace

EntityTable EntityTable::FromText(std::u16string_view text) {
  EntityTable t;
  size_t lineNo = 0;
  size_t pos = 0;
  // "<=" lets text after the last CR LF form a final line. A file ending in CR LF yields an empty
  // last line, which is skipped because it has no ';'.
  while (pos <= text.size()) {
    size_t eol = text.find(u"\r\n", pos);
    if (eol == std::u16string_view::npos) eol = text.size();
    const std::u16string_view line = text.substr(pos, eol - pos);
    ++lineNo;
    pos = eol + 2;
    const size_t semi = line.find(u';');
    if (semi == std::u16string_view::npos) continue;  // not an entry line
    const std::u16string_view name = line.substr(0, semi);
    std::u16string_view code = line.substr(semi + 1);
    code = code.substr(0, code.find(u';'));  // further fields are ignored
    if (name.empty()) Raise(ErrorNumber::InvalidCall, LineError(lineNo, "the entity name is empty"));
    const int32_t v = ParseCode(code, lineNo);
    // A negative code maps to code + 65536, so "-1" stores U+FFFF.
    t.entries_.push_back(EntityEntry{std::u16string(name), static_cast<char16_t>(v < 0 ? v + 65536 : v)});
  }
  if (t.entries_.empty()) Raise(ErrorNumber::InvalidCall, u"Entities.dat holds no entity");
  int32_t lo = INT32_MAX, hi = INT32_MIN;
  for (const EntityEntry& e : t.entries_) {
    lo = std::min(lo, static_cast<int32_t>(e.Code));
    hi = std::max(hi, static_cast<int32_t>(e.Code));
  }
  t.low_ = lo;
  // Filling in file order lets a later duplicate code overwrite an earlier one, while try_emplace
  // keeps the first entry of a name.
  t.index_.assign(static_cast<size_t>(hi - lo + 1), -1);
  for (size_t i = 0; i < t.entries_.size(); ++i) {
    t.index_[static_cast<size_t>(t.entries_[i].Code - lo)] = static_cast<int32_t>(i);
    // The name views are taken only after entries_ has stopped growing, since a reallocation could
    // move the strings' data.
    t.byName_.try_emplace(std::u16string_view(t.entries_[i].Name), static_cast<int32_t>(i));
  }
  return t;
}

EntityTable EntityTable::LoadEntities(const std::string& path) { return FromText(BytesToText(ReadFileBytes(path))); }

std::string AddBackslash(std::string path) {
  // An empty path becomes "/".
  if (path.empty() || (path.back() != '/' && path.back() != '\\')) path += '/';
  return path;
}

}  // namespace brindle
