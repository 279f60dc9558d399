#include <brindle/object/Error.h>
#include <brindle/select/Program.h>
#include <brindle/select/Selector.h>

namespace brindle {

Selector::Selector(std::u16string_view text) {
  auto program = std::make_shared<internal::SelectorProgram>();
  program->Text = std::u16string(text);
  size_t i = 0;
  while (true) {
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t' || text[i] == u'\n')) ++i;
    const size_t start = i;
    while (i < text.size() && text[i] != u',' && text[i] != u' ') ++i;
    std::u16string_view name = text.substr(start, i - start);
    if (name.empty())
      Raise(ErrorNumber::InvalidCall,
            u"Selector: at " + std::u16string(1, char16_t(u'1' + start % 9)) + u", expected a selector");
    program->Names.emplace_back(name == u"*" ? std::u16string_view() : name);
    while (i < text.size() && text[i] == u' ') ++i;
    if (i == text.size()) break;
    if (text[i] != u',') Raise(ErrorNumber::InvalidCall, u"Selector: expected ','");
    ++i;
  }
  program_ = std::move(program);
}

const std::u16string& Selector::Text() const noexcept { return program_->Text; }

}  // namespace brindle
