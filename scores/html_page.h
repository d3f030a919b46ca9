// The tables as a page the server writes itself: plain HTML, every name escaped, readable on
// a phone, its style a file of its own (the page's Content-Security-Policy admits nothing
// inline).
#pragma once

#include <string>
#include <vector>

#include "store.h"

namespace scores {

// Text made safe inside HTML elements and attribute values.
std::string html_escape(const std::string& text);

struct ShownTable {
  std::string title;  // "All-time best"
  std::string name;   // "all", "latest", "daily/2027-01-04": what the paging links name
  TablePage page;
  long offset = 0, limit = 20;
  bool paged = false;  // links to the pages before and after
};

std::string tables_page(const std::vector<ShownTable>& tables);

// /tables.css.
const std::string& tables_style();

}  // namespace scores
