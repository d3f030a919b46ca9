// A compiled message catalogue as msgfmt writes it (GNU's .mo format): the translations of
// our own words for one language, read from bytes built into the program, so the window, the
// page and the Windows build all read the same catalogue without a gettext runtime.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>

namespace host {

class MessageCatalogue {
 public:
  // Nothing when the bytes are no catalogue (a wrong magic number, a table or string past
  // their end); `why` then says how, in one line.
  static std::optional<MessageCatalogue> read(const unsigned char* bytes, std::size_t size,
                                              std::string& why);
  // The translation of `original`; null when the catalogue has none.
  const std::string* find(const std::string& original) const;
  std::size_t size() const { return translations_.size(); }

 private:
  std::map<std::string, std::string> translations_;
};

}  // namespace host
