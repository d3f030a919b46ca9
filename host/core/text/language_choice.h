// Which language the player meets our words in, chosen as their system would choose it:
// a setting of pemi2.conf first ("ja", "en"; "auto" or none: the system's), then on POSIX
// systems the environment as gettext reads it, on Windows the user's UI languages, in the
// page the browser's languages. Anything but Japanese is English.
#pragma once

#include <string>
#include <vector>

#include "text/words.h"

namespace host {

struct LanguageFacts {
  std::string setting;  // "ja", "en", "auto" or ""
  // The POSIX environment (empty when unset).
  std::string language_list, lc_all, lc_messages, lang;
  // Windows' or the browser's languages, the user's first first ("ja-JP", "en-US").
  std::vector<std::string> preferred;
};

// Whether `value` is a setting pemi2.conf may hold for the language.
bool is_language_setting(const std::string& value);

Language choose_language(const LanguageFacts& facts);

// The non-empty parts of a list such as LANGUAGE's "ja:en".
std::vector<std::string> split_languages(const std::string& list, char separator);

// The facts of this process: its environment, or on Windows its user's UI languages;
// `setting` as pemi2.conf gives it (language_here.cpp, language_here_windows.cpp).
LanguageFacts language_facts_here(const std::string& setting);

}  // namespace host
