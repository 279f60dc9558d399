#pragma once
// The timing and input helpers the benchmarks share.

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace bench {

inline double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

inline double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

inline std::string Repeat(std::string_view piece, size_t count) {
  std::string s;
  s.reserve(piece.size() * count);
  for (size_t i = 0; i < count; ++i) s.append(piece);
  return s;
}

inline std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Best of up to five runs of `work` (the machine is shared: the minimum is the least disturbed run); no more
// runs once one takes over a second.
inline double TimeBest(const std::function<void()>& work) {
  double best = 1e300;
  for (int r = 0; r < 5; ++r) {
    const double a = Now();
    work();
    const double t = Now() - a;
    best = std::min(best, t);
    if (t > 1.0) break;
  }
  return best;
}

}  // namespace bench
