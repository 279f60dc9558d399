/*
 * Decides the document mode from a document type's name and its public and system identifiers,
 * following the HTML standard's quirks rules. Every identifier comparison ignores ASCII case,
 * either whole or as a prefix. The checks run in a fixed order: the quirks checks come first, and
 * limited quirks is reached only when none of them matched.
 */
#include <brindle/text/DocumentType.h>

#include <brindle/text/TextCompare.h>

namespace brindle {

namespace {

// False when s is shorter than prefix; otherwise only s's first prefix.size() units are compared,
// so "-//W3C//DTD HTML 4.01 Transitional//EN" starts with "-//w3c//dtd html 4.01 transitional//".
bool StartsIgnoringCase(std::u16string_view s, std::u16string_view prefix) noexcept {
  return s.size() >= prefix.size() && EqualsIgnoringCase(s.substr(0, prefix.size()), prefix);
}

// Public identifiers that put a document in quirks mode when they start one.
constexpr std::u16string_view kQuirksPrefixes[] = {
    u"+//silmaril//dtd html pro v0r11 19970101//",
    u"-//as//dtd html 3.0 aswedit + extensions//",
    u"-//advasoft ltd//dtd html 3.0 aswedit + extensions//",
    u"-//ietf//dtd html 2.0 level 1//",
    u"-//ietf//dtd html 2.0 level 2//",
    u"-//ietf//dtd html 2.0 strict level 1//",
    u"-//ietf//dtd html 2.0 strict level 2//",
    u"-//ietf//dtd html 2.0 strict//",
    u"-//ietf//dtd html 2.0//",
    u"-//ietf//dtd html 2.1e//",
    u"-//ietf//dtd html 3.0//",
    u"-//ietf//dtd html 3.2 final//",
    u"-//ietf//dtd html 3.2//",
    u"-//ietf//dtd html 3//",
    u"-//ietf//dtd html level 0//",
    u"-//ietf//dtd html level 1//",
    u"-//ietf//dtd html level 2//",
    u"-//ietf//dtd html level 3//",
    u"-//ietf//dtd html strict level 0//",
    u"-//ietf//dtd html strict level 1//",
    u"-//ietf//dtd html strict level 2//",
    u"-//ietf//dtd html strict level 3//",
    u"-//ietf//dtd html strict//",
    u"-//ietf//dtd html//",
    u"-//metrius//dtd metrius presentational//",
    u"-//microsoft//dtd internet explorer 2.0 html strict//",
    u"-//microsoft//dtd internet explorer 2.0 html//",
    u"-//microsoft//dtd internet explorer 2.0 tables//",
    u"-//microsoft//dtd internet explorer 3.0 html strict//",
    u"-//microsoft//dtd internet explorer 3.0 html//",
    u"-//microsoft//dtd internet explorer 3.0 tables//",
    u"-//netscape comm. corp.//dtd html//",
    u"-//netscape comm. corp.//dtd strict html//",
    u"-//o'reilly and associates//dtd html 2.0//",
    u"-//o'reilly and associates//dtd html extended 1.0//",
    u"-//o'reilly and associates//dtd html extended relaxed 1.0//",
    u"-//sq//dtd html 2.0 hotmetal + extensions//",
    u"-//softquad software//dtd hotmetal pro 6.0::19990601::extensions to html 4.0//",
    u"-//softquad//dtd hotmetal pro 4.0::19971010::extensions to html 4.0//",
    u"-//spyglass//dtd html 2.0 extended//",
    u"-//sun microsystems corp.//dtd hotjava html//",
    u"-//sun microsystems corp.//dtd hotjava strict html//",
    u"-//w3c//dtd html 3 1995-03-24//",
    u"-//w3c//dtd html 3.2 draft//",
    u"-//w3c//dtd html 3.2 final//",
    u"-//w3c//dtd html 3.2//",
    u"-//w3c//dtd html 3.2s draft//",
    u"-//w3c//dtd html 4.0 frameset//",
    u"-//w3c//dtd html 4.0 transitional//",
    u"-//w3c//dtd html experimental 19960712//",
    u"-//w3c//dtd html experimental 970421//",
    u"-//w3c//dtd w3 html//",
    u"-//w3o//dtd w3 html 3.0//",
    u"-//webtechs//dtd mozilla html 2.0//",
    u"-//webtechs//dtd mozilla html//",
};

}  // namespace

DocumentMode ModeOfDocumentType(std::optional<std::u16string_view> name, std::optional<std::u16string_view> publicId,
                                std::optional<std::u16string_view> systemId, bool forceQuirks) noexcept {
  // The force-quirks flag, a missing name, or any name other than exactly "html" gives Quirks; the
  // name is compared with case because the reader has already lowercased it.
  if (forceQuirks || !name || *name != u"html") return DocumentMode::Quirks;
  if (publicId) {
    const std::u16string_view pub = *publicId;
    // These three public identifiers give Quirks only when they match whole, not as prefixes.
    if (EqualsIgnoringCase(pub, u"-//W3O//DTD W3 HTML Strict 3.0//EN//") ||
        EqualsIgnoringCase(pub, u"-/W3C/DTD HTML 4.0 Transitional/EN") || EqualsIgnoringCase(pub, u"HTML"))
      return DocumentMode::Quirks;
    // Any list entry that the public identifier starts with gives Quirks.
    for (std::u16string_view p : kQuirksPrefixes)
      if (StartsIgnoringCase(pub, p)) return DocumentMode::Quirks;
    const bool html401 = StartsIgnoringCase(pub, u"-//W3C//DTD HTML 4.01 Frameset//") ||
                         StartsIgnoringCase(pub, u"-//W3C//DTD HTML 4.01 Transitional//");
    // The HTML 4.01 frameset and transitional prefixes depend on the system identifier: without
    // one they give Quirks, with one they give LimitedQuirks below. For example, "-//W3C//DTD HTML
    // 4.01 Transitional//EN" alone gives Quirks.
    if (!systemId && html401) return DocumentMode::Quirks;
    // The XHTML 1.0 frameset and transitional prefixes give LimitedQuirks whether or not a system
    // identifier is present.
    if (StartsIgnoringCase(pub, u"-//W3C//DTD XHTML 1.0 Frameset//") ||
        StartsIgnoringCase(pub, u"-//W3C//DTD XHTML 1.0 Transitional//"))
      return DocumentMode::LimitedQuirks;
    if (systemId && html401) return DocumentMode::LimitedQuirks;
  }
  // This one system identifier, compared whole, gives Quirks even without a public identifier;
  // because it is checked after the limited-quirks cases, those cases take precedence.
  if (systemId && EqualsIgnoringCase(*systemId, u"http://www.ibm.com/data/dtd/v11/ibmxhtml1-transitional.dtd"))
    return DocumentMode::Quirks;
  // Every other document type, including a bare "html" with no identifiers, gives NoQuirks.
  return DocumentMode::NoQuirks;
}

}  // namespace brindle
