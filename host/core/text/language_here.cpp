// The language facts of a POSIX process: its environment, as gettext reads it.
#include <cstdlib>

#include "text/language_choice.h"

namespace host {
namespace {

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace

LanguageFacts language_facts_here(const std::string& setting) {
  return {setting,
          environment("LANGUAGE"),
          environment("LC_ALL"),
          environment("LC_MESSAGES"),
          environment("LANG"),
          {}};
}

}  // namespace host
