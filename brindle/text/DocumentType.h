#pragma once
// The modes an HTML document type puts a page in, which the HTML5 reader and the writer both need: the reader to
// read a page in its mode, the writer to write a document type that reads back in the same one.

#include <cstdint>
#include <optional>
#include <string_view>

namespace brindle {

/// The HTML standard's document modes.
enum class DocumentMode : uint8_t { NoQuirks, LimitedQuirks, Quirks };

/// The mode a document type gives a page: `name` as the reader lowercased it, the identifiers as read (missing
/// ones empty optionals), and whether the reader set the document type's force-quirks flag.
DocumentMode ModeOfDocumentType(std::optional<std::u16string_view> name, std::optional<std::u16string_view> publicId,
                                std::optional<std::u16string_view> systemId, bool forceQuirks) noexcept;

}  // namespace brindle
