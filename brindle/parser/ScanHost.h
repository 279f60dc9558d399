#pragma once
// What the markup scanner asks of the one who runs it: whether to stop, and a filter's verdict on each node.

#include <brindle/object/Object.h>

#include <cstdint>

namespace brindle {

/// The scanner's view of its caller. The filter and the abort flag are read where the caller keeps them, since a
/// filter can set or clear them while the scan runs.
class ScanHost {
 public:
  /// True while a filter is set: only then is AskFilter called.
  bool HasFilter() const noexcept { return static_cast<bool>(*filter_); }
  /// True once the caller has asked the scan to stop.
  bool AbortRequested() const noexcept { return *abort_; }
  /// Asks the filter about node `index` (`atEnd`: the node is complete; otherwise an element's start tag has just
  /// been read) and carries out its answer; true when the node was rejected or skipped, so its content is not
  /// scanned into it.
  virtual bool AskFilter(int32_t index, bool atEnd) = 0;

 protected:
  ScanHost(const Ref<Object>& filter, const bool& abort) noexcept : filter_(&filter), abort_(&abort) {}
  ~ScanHost() = default;

 private:
  const Ref<Object>* filter_;
  const bool* abort_;
};

}  // namespace brindle
