#include "text/language_choice.h"

namespace host {
namespace {

// "ja", "ja_JP.UTF-8", "ja-JP", "ja_JP@euro": the language part is what counts.
bool names_language(const std::string& name, const char* code) {
  return name.size() >= 2 && name.compare(0, 2, code) == 0 &&
         (name.size() == 2 || name[2] == '_' || name[2] == '-' || name[2] == '.' || name[2] == '@');
}

// The first of `names` that we have words in decides; none of them: English.
Language first_we_speak(const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    if (names_language(name, "ja")) return Language::japanese;
    if (names_language(name, "en")) return Language::english;
  }
  return Language::english;
}

}  // namespace

std::vector<std::string> split_languages(const std::string& list, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = list.find(separator, start);
    if (end > start && start < list.size()) parts.push_back(list.substr(start, end - start));
    if (end == std::string::npos) return parts;
    start = end + 1;
  }
}

bool is_language_setting(const std::string& value) {
  return value == "ja" || value == "en" || value == "auto";
}

Language choose_language(const LanguageFacts& facts) {
  if (facts.setting == "ja") return Language::japanese;
  if (facts.setting == "en") return Language::english;
  if (!facts.preferred.empty()) return first_we_speak(facts.preferred);
  // gettext's order: the first of LC_ALL, LC_MESSAGES and LANG that is set names the locale;
  // LANGUAGE's list comes before it, except in the C locale, where it is not heeded.
  const std::string& locale = !facts.lc_all.empty()        ? facts.lc_all
                              : !facts.lc_messages.empty() ? facts.lc_messages
                                                           : facts.lang;
  if (locale.empty() || locale == "C" || locale == "POSIX" || locale.compare(0, 2, "C.") == 0) {
    return Language::english;
  }
  std::vector<std::string> names = split_languages(facts.language_list, ':');
  names.push_back(locale);
  return first_we_speak(names);
}

}  // namespace host
