// Our own words, never the game's, in the player's language: English as the code writes it,
// Japanese from the catalogue made of po/ja.po at build time. `tr` marks a text for xgettext
// (scripts/po.sh) as well as translating it.
#pragma once

#include <initializer_list>
#include <string>

namespace host {

enum class Language { english, japanese };

// The language every later `tr` speaks; English until it is set.
void use_language(Language language);
Language language_in_use();
// "en" or "ja".
const char* language_code(Language language);

// `english` in the language in use; the text itself where the catalogue has no translation.
const char* tr(const char* english);
// The same, with its blanks filled: "%1" by the first of `values`, "%2" by the second and so
// on ("%%" is one "%"). The translation may put them in any order.
std::string tr(const char* english, std::initializer_list<std::string> values);
// Fills the blanks of a text that is already translated.
std::string fill_blanks(const std::string& text, std::initializer_list<std::string> values);

}  // namespace host
