/*
 * Gives the program's words in the language in use. tr looks the English text up in the built-in
 * Japanese catalogue and falls back to the English itself; the form with values then fills the
 * numbered blanks, so lookup sees the text with its blanks still in it.
 */
#include "text/words.h"

#include <atomic>
#include <cstdio>
#include <optional>

#include "text/message_catalogue.h"

// The catalogue's bytes, built from po/ja.po by msgfmt (catalogue.cmake).
extern const unsigned char pemi2_catalogue_ja[];
extern const unsigned long pemi2_catalogue_ja_size;

namespace host {
namespace {

std::atomic<Language> in_use{Language::english};

// The static is set up on the first call only, so a failed read is reported once and later calls
// get null.
const MessageCatalogue* japanese() {
  static const std::optional<MessageCatalogue> catalogue = [] {
    std::string why;
    auto read = MessageCatalogue::read(pemi2_catalogue_ja, pemi2_catalogue_ja_size, why);
    // Built from our own file and checked by the tests: English is the fallback, said once.
    if (!read) std::fprintf(stderr, "pemi2: %s; speaking English\n", why.c_str());
    return read;
  }();
  return catalogue ? &*catalogue : nullptr;
}

}  // namespace

void use_language(Language language) { in_use = language; }
Language language_in_use() { return in_use; }
const char* language_code(Language language) {
  return language == Language::japanese ? "ja" : "en";
}

const char* tr(const char* english) {
  if (in_use != Language::japanese) return english;
  const MessageCatalogue* catalogue = japanese();
  const std::string* found = catalogue ? catalogue->find(english) : nullptr;
  // An empty translation counts as none. The pointer stays valid because the catalogue is never
  // changed once read.
  return found && !found->empty() ? found->c_str() : english;
}

std::string tr(const char* english, std::initializer_list<std::string> values) {
  return fill_blanks(tr(english), values);
}

std::string fill_blanks(const std::string& text, std::initializer_list<std::string> values) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char next = i + 1 < text.size() ? text[i + 1] : '\0';
    if (text[i] == '%' && next == '%') {
      out += '%';
      ++i;
    } else if (text[i] == '%' && next >= '1' && next <= '9' &&
               static_cast<std::size_t>(next - '1') < values.size()) {
      // Inserted values are not scanned again, so a "%1" inside one survives.
      out += values.begin()[next - '1'];
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace host
