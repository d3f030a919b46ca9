// The language facts of a Windows process: its user's UI languages, the first first, as the
// Settings app orders them (a Japanese Windows, or Japanese put first in an English one).
#include <windows.h>

#include "files/utf16_windows.h"
#include "text/language_choice.h"

namespace host {

LanguageFacts language_facts_here(const std::string& setting) {
  LanguageFacts facts;
  facts.setting = setting;
  ULONG count = 0, size = 0;
  if (GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, nullptr, &size) && size > 0) {
    std::wstring names(size, L'\0');
    if (GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, names.data(), &size)) {
      // Names end each with a NUL, the list with one more.
      for (std::size_t start = 0; start < names.size() && names[start] != L'\0';) {
        const std::size_t end = names.find(L'\0', start);
        facts.preferred.push_back(utf8_from_utf16(names.substr(start, end - start)));
        start = end + 1;
      }
    }
  }
  if (facts.preferred.empty()) facts.preferred.push_back("en");
  return facts;
}

}  // namespace host
