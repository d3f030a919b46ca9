// What the clients say of a ranked run's games and how they read the server's times, with no
// network: the lines a player sees for each verdict, and the expiry of a waiting replay.
#include "ranked/ranked_run.h"

#include <gtest/gtest.h>

#include "text/words.h"

namespace host {
namespace {

// Checks pure text and time functions with fixed tables, so no server or clock is needed. Verdicts
// become one line in the chosen language, server times become seconds since 1970 for run_expired,
// and ids are screened before they go into a path. The language is shared state that one test
// switches and must put back. For ordinals the last two digits decide first: 111 gives 111th
// although 101 gives 101st.
TEST(RankedRun, OrdinalsReadAsEnglish) {
  const std::pair<long, const char*> cases[] = {
      {1, "1st"},     {2, "2nd"},     {3, "3rd"},     {4, "4th"},       {11, "11th"},
      {12, "12th"},   {13, "13th"},   {21, "21st"},   {22, "22nd"},     {23, "23rd"},
      {101, "101st"}, {111, "111th"}, {112, "112th"}, {1000, "1000th"},
  };
  for (const auto& [n, want] : cases) EXPECT_EQ(ordinal(n), want) << n;
}

TEST(RankedRun, EachVerdictIsOneSafeLine) {
  GameVerdict today{"verified", "", 1200, 12, 340, 3, "daily/2027-01-04"};
  // Only the table differs from the verdict above, so it alone decides whether the line says
  // "today".
  GameVerdict all_time = today;
  all_time.table = "all";
  GameVerdict refused{"refused", "the replay's results are not what it claims", {}, {}, {}, {},
                      "all"};
  GameVerdict hostile = refused;
  // Control bytes in the server's reason must come out as visible \xNN text, or they could drive
  // the player's terminal or break the line in two.
  hostile.reason = "bad\x1b]0;owned\x07\nnext";
  GameVerdict queued{"queued", "", {}, {}, {}, {}, "all"};
  struct Case {
    GameVerdict verdict;
    const char* english;
    const char* japanese;  // a place as Japanese says it, the server's reason its own
  };
  const Case cases[] = {
      {today, "game 2: 12th of 340 today (score 1200)",
       "第2ゲーム: 今日の340人中12位（スコア 1200）"},
      {all_time, "game 2: 12th of 340 (score 1200)", "第2ゲーム: 340人中12位（スコア 1200）"},
      {refused, "game 2 refused: the replay's results are not what it claims",
       "第2ゲームは受け付けられませんでした: the replay's results are not what it claims"},
      {hostile, "game 2 refused: bad\\x1B]0;owned\\x07\\x0Anext",
       "第2ゲームは受け付けられませんでした: bad\\x1B]0;owned\\x07\\x0Anext"},
      {queued, "game 2 waits for the server's check", "第2ゲームはサーバーの確認待ちです"},
  };
  for (const Case& c : cases) EXPECT_EQ(verdict_line(2, c.verdict), c.english);
  EXPECT_EQ(refusal_line(4, 409, "that game of the run was already submitted"),
            "game 4 refused (409): that game of the run was already submitted");
  // The setting outlasts this test, so English is restored at the end; the EXPECT checks do not
  // return early, so a mismatch still reaches that.
  use_language(Language::japanese);
  for (const Case& c : cases) EXPECT_EQ(verdict_line(2, c.verdict), c.japanese);
  EXPECT_EQ(refusal_line(4, 409, ""),
            "第4ゲームは受け付けられませんでした（409）: 理由は示されていません");
  use_language(Language::english);
}

TEST(RankedRun, ServerTimesAreReadInUtc) {
  const std::pair<const char*, std::optional<long long>> cases[] = {
      {"1970-01-01T00:00:00Z", 0},
      {"2027-01-04T11:00:00Z", 1799060400},
      {"2000-02-29T12:34:56.789Z", 951827696},
      {"2079-12-31T23:59:59+00:00", 3471292799},
      {"2027-01-04 11:00:00Z", std::nullopt},
      {"2027-01-04T11:00:00+01:00", std::nullopt},
      {"2027-13-04T11:00:00Z", std::nullopt},
      {"2027-01-04T11:00Z", std::nullopt},
      {"", std::nullopt},
  };
  // Fractions of a second are dropped and +00:00 counts as Z, but another offset, a space for the
  // T, month 13 or missing seconds gives no time.
  for (const auto& [text, want] : cases) EXPECT_EQ(parse_utc_time(text), want) << text;
  RunTicket run{"http://127.0.0.1:1", "r", "free", 0, "2027-01-04T11:00:00Z"};
  // The expiry second itself still counts as in time; the run is over one second later.
  EXPECT_FALSE(run_expired(run, 1799060400));
  EXPECT_TRUE(run_expired(run, 1799060401));
  run.expires = "soon";  // the server decides
  EXPECT_FALSE(run_expired(run, 1799060401));
}

TEST(RankedRun, OnlyPlainIdsGoIntoAPath) {
  EXPECT_TRUE(is_server_id("AbC-_09xyzAbC-_09xyzAb"));
  // Each of these would change or break the request's path: an empty part, a step upwards, an
  // extra slash, a space, an escape or a query.
  for (const char* id : {"", "../games", "a/b", "a b", "a%2F", "a?b=1"}) {
    EXPECT_FALSE(is_server_id(id)) << id;
  }
  EXPECT_FALSE(is_server_id(std::string(65, 'a')));
  // All trailing slashes go, so a path can be joined on with exactly one.
  EXPECT_EQ(server_base("http://127.0.0.1:8642//"), "http://127.0.0.1:8642");
}

}  // namespace
}  // namespace host
