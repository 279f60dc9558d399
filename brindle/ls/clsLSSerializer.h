#pragma once
// Writes nodes and documents out as markup: to a string, an output object or a file.

#include <brindle/base/export.h>
#include <brindle/dom/WriteOptions.h>
#include <brindle/object/Object.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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
  /// The markup WriteToString(NodeArg) gives, as bytes in the output encoding (see OutputEncoding; UTF-8 by
  /// default). Each character the encoding cannot hold is written as a numeric reference and counted
  /// (UnencodableCharacters). Raises error 5 when Options().OutputEncoding names no encoding, and the node's own
  /// errors.
  std::string WriteToBytes(const Ref<Object>& NodeArg);
  /// Writes WriteToBytes(NodeArg) to the file at `Uri` (a path; `/` and `\` both separate folders),
  /// creating missing folders. Without `bAppend` the file is replaced atomically: the text is written beside it
  /// and renamed over it, so a failure leaves the old file whole. With `bAppend` the text follows the file's
  /// bytes. Returns 0. Raises error 52 for a name that cannot be a file name, 76 when a folder cannot be made,
  /// 75 when the file cannot be written (also for a read-only file), and the node's own errors.
  int32_t WriteToURI(const Ref<Object>& NodeArg, std::u16string_view Uri, bool bAppend = false);

  /// How the markup is written (C++ only; script clients get the default forms, and set the encoding by
  /// OutputEncoding).
  const WriteOptions& Options() const noexcept { return options_; }
  void Options(const WriteOptions& value) { options_ = value; }
  /// The encoding WriteToURI and WriteToBytes write in (Options().OutputEncoding): set as a label of the Encoding
  /// Standard ("utf-8", "windows-1251", "shift_jis", ...; letter case and surrounding spaces ignored), read as the
  /// encoding's name ("windows-1251", "Shift_JIS"); empty (the default) for UTF-8. UTF-16 and "replacement" are
  /// written as UTF-8. Raises error 5 for a label that names no encoding, and keeps the old value then.
  std::u16string OutputEncoding() const;
  void OutputEncoding(std::u16string_view value);
  /// The name of the encoding WriteToURI and WriteToBytes write in: the output encoding's, but "UTF-8" where it is
  /// empty, UTF-16 or "replacement"; empty when Options().OutputEncoding names no encoding.
  std::u16string WrittenEncoding() const;
  /// The number of characters the last WriteToURI or WriteToBytes wrote as numeric references because the output
  /// encoding cannot hold them; 0 before the first.
  size_t UnencodableCharacters() const noexcept { return unencodable_; }
  /// Of those, the number written where a reference is read back as its own text, not as the character: inside
  /// comments, CDATA sections and raw text (script, style; in the HTML5 form), and in names of the browser and
  /// HTML5 forms. Nothing else keeps them: the text there changes when the markup is read back.
  size_t UnencodableInRawText() const noexcept { return unencodableRaw_; }

  const MemberTable* Members() const noexcept override;

 protected:
  // Objects of the library live on the heap, made by MakeRef and destroyed with their last reference, so a
  // counted reference can never reach one on the stack.
  ~clsLSSerializer() override = default;

 private:
  // The markup of NodeArg as WriteToString gives it; with `raw`, its raw stretches too where the node is a view
  // of the library's.
  std::u16string Markup(const Ref<Object>& NodeArg, std::vector<std::pair<size_t, size_t>>* raw);

  std::u16string newLine_ = u"\r\n";
  WriteOptions options_;
  size_t unencodable_ = 0;
  size_t unencodableRaw_ = 0;
};

}  // namespace brindle
