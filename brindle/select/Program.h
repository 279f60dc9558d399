#pragma once
// The compiled form of a selector list, which the matcher reads.
//
// Each complex selector (compounds joined by combinators) owns one bit per compound. While the matcher walks a
// tree, the state of an element is the set of bits whose compound it matches with the chain before it satisfied;
// an element matches a complex selector when it holds the bit of its last compound. Complex selectors nested in
// :is(), :not(), :nth-child(of S) and :has() come before the one that uses them, so their bits for an element
// are known when it is needed.

#include <cstdint>
#include <string>
#include <vector>

namespace brindle::internal {

enum class SimpleKind : uint8_t {
  Type,  // Name; empty: any element
  Id,
  Class,
  Attribute,
  Root,
  Empty,
  NthChild,  // first-child, nth-child(An+B [of S]); List >= 0 for "of S"
  NthLastChild,
  NthOfType,
  NthLastOfType,
  Not,  // none of List's complex selectors
  Is,   // one of them (:is and :where)
  Has,  // List holds relative selectors anchored at the element
  Link,
  Checked,
  Disabled,
  Enabled,
  Required,
  Optional,
  ReadOnly,
  ReadWrite,
  PlaceholderShown,
  Scope,
  Lang,    // Name: the language range
  Never,   // states a static document never has (:hover, :focus, :visited, ...)
  Anchor,  // the element :has() was asked about
};

enum class AttributeOperator : uint8_t { Exists, Equals, Includes, DashMatch, Prefix, Suffix, Substring };

enum class ValueCase : uint8_t { Default, Insensitive, Sensitive };

/// The namespace component of a type or attribute selector: none written (a type selector then takes elements of
/// any namespace, an attribute selector attributes of none), "*|" (any namespace) or "|" (no namespace).
enum class NamespaceRule : uint8_t { Unwritten, Any, None };

struct SimpleSelector {
  SimpleKind Kind = SimpleKind::Type;
  AttributeOperator Operator = AttributeOperator::Exists;
  ValueCase Case = ValueCase::Default;
  NamespaceRule Space = NamespaceRule::Unwritten;  // of a type or attribute selector
  std::u16string Name;                             // the type, id, class, attribute or language, as written
  std::u16string Value;                            // an attribute selector's value
  int32_t A = 0, B = 0;                            // An+B
  int32_t List = -1;                               // a nested list (SelectorProgram::Lists)
  int32_t Slot = 0;  // the selector's own place among all of the program's (for the matcher's memos)
};

/// Combinator before a compound: Descendant for the first one of a complex selector too.
enum class Combinator : uint8_t { Descendant, Child, NextSibling, SubsequentSibling };

struct Compound {
  Combinator Before = Combinator::Descendant;
  std::vector<SimpleSelector> Simples;  // :has() last, as it costs the most
};

struct ComplexSelector {
  std::vector<Compound> Compounds;
  int32_t FirstBit = 0;   // bit of the first compound; the others follow
  bool Anchored = false;  // a relative selector of :has(): its first compound is the Anchor
};

/// A selector list: the top one, or one nested in a pseudo-class.
struct SelectorList {
  std::vector<int32_t> Complexes;
  int32_t FirstComplex = 0;    // complexes from here to the list's last one are this list's and those nested in it
  bool Relative = false;       // the argument of :has()
  bool SiblingRegion = false;  // :has(+ ...) or :has(~ ...): looks among the following siblings
  bool Counted = false;        // an "of S" list: positions among the siblings that match it are needed
  // How far below the anchor (its children: 1) a relative list can reach, and how many siblings after it;
  // -1: no bound (a descendant or subsequent-sibling combinator).
  int32_t Depth = 0;
  int32_t Siblings = 0;
};

struct SelectorProgram {
  std::u16string Text;
  std::vector<ComplexSelector> Complexes;  // nested ones before the ones that use them
  std::vector<SelectorList> Lists;
  int32_t Top = -1;  // the list the selector is
  int32_t Bits = 0;
  int32_t Simples = 0;  // simple selectors in all
  int32_t Words = 0;    // 64-bit words of a state
  bool UsesTypePositions = false;
  bool UsesLang = false;
  bool UsesForms = false;  // :disabled and :enabled, which depend on fieldsets above
};

}  // namespace brindle::internal
