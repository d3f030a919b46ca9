/*
 * Builds the page of score tables as one string: tables_page writes the head, has write_table
 * append a section for each table, and closes the document. Titles, names and game ids pass
 * through html_escape on their way in, while numbers and times are appended as they are. The style
 * is a separate constant string that the page only links to.
 */
#include "html_page.h"

#include "utc_time.h"

namespace scores {
namespace {

// The result is ready for an href attribute and must not be escaped again: the browser reads its
// &amp; back as a plain &.
std::string page_link(const ShownTable& table, long offset) {
  return "/?table=" + html_escape(table.name) + "&amp;offset=" + std::to_string(offset);
}

void write_table(std::string& html, const ShownTable& table) {
  html += "<section><h2>" + html_escape(table.title) + "</h2>\n";
  if (table.page.rows.empty()) {
    html += "<p>No verified games yet.</p>\n";
  } else {
    html +=
        "<table><thead><tr><th>#</th><th>Name</th><th>Score</th><th>Round</th><th>When "
        "(UTC)</th><th></th></tr></thead><tbody>\n";
    for (const auto& row : table.page.rows) {
      const auto game = html_escape(row.game);
      auto when = rfc3339(row.at);
      // In "2027-01-04T10:20:30Z" index 10 is the T. It becomes a space and the final Z is
      // dropped, since the column's heading already says UTC.
      when[10] = ' ';
      when.pop_back();
      html += "<tr><td>" + std::to_string(row.rank) + "</td><td class=\"name\">" +
              html_escape(row.name) + "</td><td>" + std::to_string(row.score) + "</td><td>" +
              std::to_string(row.round) + "</td><td>" + when +
              "</td><td><a href=\"/play/?watch=" + game + "\">Watch</a> <a href=\"/api/v1/games/" +
              game + "/replay\">Replay</a></td></tr>\n";
    }
    html += "</tbody></table>\n";
  }
  html += "<p class=\"more\">";
  // At offset 20 with 20 rows this is 40. Of 45 games five remain, so More links to offset 40; of
  // 40 none remain and the link is left out.
  const long shown_to = table.offset + static_cast<long>(table.page.rows.size());
  if (table.paged && table.offset > 0) {
    // An offset of 15 with a limit of 20 goes back to 0, not to -5.
    const long before = table.offset > table.limit ? table.offset - table.limit : 0;
    html += "<a href=\"" + page_link(table, before) + "\">Before</a> ";
  }
  // This does not ask for `paged`, so a table shown without paging still links to its further
  // rows.
  if (shown_to < table.page.total) {
    html += "<a href=\"" + page_link(table, shown_to) + "\">More</a>";
  }
  html += "</p></section>\n";
}

}  // namespace

std::string html_escape(const std::string& text) {
  std::string escaped;
  escaped.reserve(text.size());
  // One pass over the input, so the & that an escape brings in is not escaped a second time: "<"
  // ends as "&lt;".
  for (const char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      case '\'':
        escaped += "&#39;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

std::string tables_page(const std::vector<ShownTable>& tables) {
  std::string html =
      "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<title>PEMIROKU 2: the best scores</title>\n"
      "<link rel=\"stylesheet\" href=\"/tables.css\"></head><body>\n"
      "<header><h1>PEMIROKU 2</h1><p><a href=\"/play/\">Play</a> · <a href=\"/\">Tables</a></p>"
      "</header>\n<main>\n";
  for (const auto& table : tables) write_table(html, table);
  html += "</main></body></html>\n";
  return html;
}

const std::string& tables_style() {
  // Built at the first call and kept until the program ends, so the returned reference stays good.
  static const std::string style =
      "body{margin:0 auto;max-width:48rem;padding:0 .75rem;font:16px/1.4 system-ui,sans-serif;"
      "background:#101018;color:#e8e8f0}\n"
      "a{color:#ffd84a}h1{font-size:1.5rem;margin:.75rem 0 0}h2{font-size:1.15rem}\n"
      "header p{margin:.25rem 0 1rem}\n"
      "table{width:100%;border-collapse:collapse}th,td{padding:.3rem .4rem;text-align:left;"
      "border-bottom:1px solid #333}\n"
      "td:nth-child(3),td:nth-child(1){font-variant-numeric:tabular-nums}\n"
      "td.name{word-break:break-word}\n"
      "@media (max-width:30rem){th:nth-child(5),td:nth-child(5){display:none}"
      "body{font-size:15px}}\n";
  return style;
}

}  // namespace scores
