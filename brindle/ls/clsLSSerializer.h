#pragma once
// Writes nodes and documents out as markup: to a string, an output object or a file.

#include <brindle/base/export.h>
#include <brindle/dom/WriteOptions.h>
#include <brindle/object/Members.h>
#include <brindle/object/Object.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace brindle {

class clsLSOutput;

/// Serializes a node (its children's markup) or a document (all its top-level nodes).
class BRINDLE_API clsLSSerializer : public Object {
 public:
  /// Stored for the caller ("\r\n" at creation); the output never uses it.
  const std::u16string& NewLine() const noexcept { return newLine_; }
  void NewLine(std::u16string value) { newLine_ = std::move(value); }

  /// The InnerHTML of a node view, or of the document node of a document (the whole document); the empty string
  /// for any other object or null. Raises error 91 for a document without nodes, and the node's own errors.
  std::u16string WriteToString(const Ref<Object>& NodeArg);
  /// Stores WriteToString(NodeArg) in the ByteStream of `objOutput` (nothing when it is null); returns 0.
  int32_t WriteToOutput(const Ref<Object>& NodeArg, const Ref<clsLSOutput>& objOutput);
  /// Writes WriteToString(NodeArg) as UTF-8 to the file at `Uri` (a path; `/` and `\` both separate folders),
  /// creating missing folders. Without `bAppend` the file is replaced atomically: the text is written beside it
  /// and renamed over it, so a failure leaves the old file whole. With `bAppend` the text follows the file's
  /// bytes. Returns 0. Raises error 52 for a name that cannot be a file name, 76 when a folder cannot be made,
  /// 75 when the file cannot be written (also for a read-only file), and the node's own errors.
  int32_t WriteToURI(const Ref<Object>& NodeArg, std::u16string_view Uri, bool bAppend = false);

  /// How the markup is written (C++ only; script clients get the default forms).
  const WriteOptions& Options() const noexcept { return options_; }
  void Options(const WriteOptions& value) noexcept { options_ = value; }

  const MemberTable* Members() const noexcept override;

 protected:
  // Objects of the library live on the heap, made by MakeRef and destroyed with their last reference, so a
  // counted reference can never reach one on the stack.
  ~clsLSSerializer() override = default;

 private:
  std::u16string newLine_ = u"\r\n";
  WriteOptions options_;
};

}  // namespace brindle
