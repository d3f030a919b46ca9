// Submissions that must not reach the tables, each refused with its reason: before play (a
// status and one line at once) or by the server's own play of it (refused, with why).
#include <gtest/gtest.h>

#include <functional>

#include "scores_server.h"

namespace {

using namespace scores_test;

const std::string kName = "Dee";
const std::string kKey = key_for("dee");

// The run's id goes into the address and the body is the finished JSON text. They are separate so
// that a forgery can send a sound body to a run that is not its own.
struct Submission {
  std::string run;
  std::string body;
};

// The status picks the path in the test: 202 means the game is taken and its verdict must refuse
// it, while another status must come with an error in the reply itself.
struct Forgery {
  const char* what;
  std::function<Submission(const ServerProcess&)> make;
  long status;                      // at once
  const char* reason;               // in the error, or (202) in the verdict's reason
  const char* or_reason = nullptr;  // the other reason that may be the one given
};

struct Run {
  std::string id;
  long clock = 0;
};

// A free run of Dee's, dealt `age` seconds ago.
Run run_of_age(const ServerProcess& server, long age) {
  const auto dealt = deal(server, kName, kKey);
  // An age of 0 leaves the run as just dealt. Most cases use 3600, so that the short game fits
  // into the time since the deal and is not refused as played too fast.
  if (age) backdate_run(server.db(), dealt["run"], age);
  return {dealt["run"], dealt["time"]};
}

// The defaults are Dee's own name and key, so a case names them only when they are what is wrong.
std::string body(const std::string& replay, const std::string& name = kName,
                 const std::string& key = kKey) {
  return json{{"name", name}, {"key", key}, {"replay", replay}}.dump();
}

const Forgery kForgeries[] = {
    {"another score claimed",
     [](const ServerProcess& server) {
       const auto run = run_of_age(server, 3600);
       const auto replay = make_replay(run.clock, kShortGame);
       // Only the claim is raised, by 1000, and the input stays as it was. The forgery therefore
       // shows only once the game is played, hence the 202.
       const auto score = std::stol(replay_field(replay, "score"));
       return Submission{run.id, body(with_field(replay, "score", std::to_string(score + 1000)))};
     },
     202, "this build"},
    {"one input line changed",
     [](const ServerProcess& server) {
       const auto run = run_of_age(server, 3600);
       auto replay = make_replay(run.clock, kShortGame);
       // The newlines on both sides keep the search from matching the tail of a longer number such
       // as 1601. The text found is 11 characters, the count replaced below.
       const auto at = replay.find("\n601 0 0 0\n");
       if (at == std::string::npos) throw std::runtime_error("no line 601 in " + replay);
       replay.replace(at, 11, "\n601 60 0 0\n");
       return Submission{run.id, body(replay)};
     },
     // Under some of the clocks a run is dealt, the moved disc meets no ball it would have
     // met: the result stays, and what the check finds is the frame log's difference.
     202, "this build", "the frame log differs"},
    {"another run's clock",
     [](const ServerProcess& server) {
       // Both runs are Dee's and an hour old, so the clock is the only thing that does not fit.
       const auto other = run_of_age(server, 3600);
       const auto run = run_of_age(server, 3600);
       return Submission{run.id, body(make_replay(other.clock, kShortGame))};
     },
     422, "is not this run's"},
    {"a game longer than the time since its run was dealt",
     [](const ServerProcess& server) {
       // Game 2 ends some six minutes into the run, which was dealt just now.
       const auto run = run_of_age(server, 0);
       return Submission{run.id, body(make_replay(run.clock, kLateGame))};
     },
     422, "played faster than real time"},
    {"an expired run",
     [](const ServerProcess& server) {
       const auto run = run_of_age(server, 0);
       const auto replay = make_replay(run.clock, kShortGame);
       // Both times move back by 25200 seconds, seven hours, which leaves the run's length
       // unchanged. The case relies on a free run living for less than that.
       sql(server.db(),
           "UPDATE runs SET dealt_at = dealt_at - 25200, expires_at = expires_at - "
           "25200 WHERE id = '" +
               run.id + "'");
       return Submission{run.id, body(replay)};
     },
     422, "the run expired at "},
    {"over the size cap",
     [](const ServerProcess& server) {
       const auto run = run_of_age(server, 3600);
       // 8 << 20 is 8388608, the number in the expected error, so the replay alone is one byte
       // over. Its text is no replay either, and the 413 instead of a 422 shows that size is
       // judged first.
       return Submission{run.id, body(std::string((8 << 20) + 1, '#'))};
     },
     413, "larger than 8388608 bytes"},
    {"a game that never ends",
     [](const ServerProcess& server) {
       // Its check would play some 41 hours of games, far more CPU than a check may take, in
       // a run that has lived long enough for it.
       const auto run = run_of_age(server, 0);
       // Moving the deal back 48 hours covers the 41 hours of play, and the later expiry keeps the
       // run open. Neither check made before play then refuses it, and the CPU limit has to.
       sql(server.db(),
           "UPDATE runs SET dealt_at = dealt_at - 172800, expires_at = expires_at + "
           "172800 WHERE id = '" +
               run.id + "'");
       return Submission{run.id, body(endless_replay(run.clock))};
     },
     202, "used more than 1 s of CPU"},
    {"a wrong key for the name",
     [](const ServerProcess& server) {
       // Dealing the run has tied the name to Dee's key, so the other key sent below conflicts
       // with it.
       const auto run = run_of_age(server, 3600);
       return Submission{run.id,
                         body(make_replay(run.clock, kShortGame), kName, key_for("mallory"))};
     },
     403, "that name belongs to another key"},
    {"another player's run",
     [](const ServerProcess& server) {
       const auto run = run_of_age(server, 3600);
       // This deal ties Eve's name to her key. Without it the submission would not show that a
       // valid player is refused for the run alone.
       deal(server, "Eve", key_for("eve"));
       return Submission{run.id, body(make_replay(run.clock, kShortGame), "Eve", key_for("eve"))};
     },
     403, "this run was dealt to another player"},
    {"no replay at all",
     [](const ServerProcess& server) {
       return Submission{run_of_age(server, 3600).id, body("hello\n")};
     },
     422, "replay:1:"},
    {"no such run",
     [](const ServerProcess& server) {
       // The run is dealt only for its clock, so that the replay is sound and the id alone is
       // wrong.
       const auto run = run_of_age(server, 3600);
       return Submission{"AAAAAAAAAAAAAAAAAAAAAA", body(make_replay(run.clock, kShortGame))};
     },
     404, "no such run"},
};

// One server and its database serve the whole suite, so what a test leaves is seen by the next.
// The first test needs empty tables and must stay ahead of the one that gets a game verified. The
// limit of one CPU second is the one named in the endless game's reason.
class ForgedSubmissions : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    scratch_ = new Scratch;
    server_ = new ServerProcess(scratch_->dir(), {"--check-cpu-seconds=1", "--key-rate=10000"});
  }
  static void TearDownTestSuite() {
    // The server goes first, because it works in the scratch folder.
    delete server_;
    delete scratch_;
  }
  static Scratch* scratch_;
  static ServerProcess* server_;
};
Scratch* ForgedSubmissions::scratch_ = nullptr;
ServerProcess* ForgedSubmissions::server_ = nullptr;

TEST_F(ForgedSubmissions, EachIsRefusedWithItsReason) {
  for (const auto& forgery : kForgeries) {
    SCOPED_TRACE(forgery.what);
    const auto submission = forgery.make(*server_);
    const auto reply = server_->post("/api/v1/runs/" + submission.run + "/games", submission.body);
    // A wrong status ends the whole test, since the code below reads the reply according to it;
    // the forgeries after it are then not tried.
    ASSERT_EQ(reply.status, forgery.status) << reply.body;
    const auto answer = reply.data();
    if (reply.status != 202) {
      ASSERT_TRUE(answer.contains("error")) << reply.body;
      const std::string error = answer["error"];
      EXPECT_NE(error.find(forgery.reason), std::string::npos) << error;
      EXPECT_EQ(error.find('\n'), std::string::npos) << error;
      continue;
    }
    const auto verdict = wait_for_verdict(*server_, answer["game"]);
    EXPECT_EQ(verdict["status"], "refused") << verdict;
    // Score and rank must be JSON null, so a refused game does not show the score it claimed.
    EXPECT_EQ(verdict["score"], nullptr) << verdict;
    EXPECT_EQ(verdict["rank"], nullptr) << verdict;
    EXPECT_TRUE(verdict["cpu_seconds"].is_number()) << verdict;
    // A verdict without a reason gives an empty string here, which fails the next check instead of
    // throwing.
    const std::string reason = verdict.value("reason", "");
    EXPECT_TRUE(reason.find(forgery.reason) != std::string::npos ||
                (forgery.or_reason && reason.find(forgery.or_reason) != std::string::npos))
        << verdict;
    // The replay of a refused game is not handed out, though its verdict can be read.
    EXPECT_EQ(server_->get("/api/v1/games/" + std::string(answer["game"]) + "/replay").status, 404);
  }
  // None of them reached a table.
  EXPECT_EQ(server_->get("/api/v1/tables/latest").data()["total"], 0) << server_->log();
}

TEST_F(ForgedSubmissions, AGameOfARunSentTwiceIsTakenOnce) {
  const auto run = run_of_age(*server_, 3600);
  const auto submission = body(make_replay(run.clock, kShortGame));
  const auto first = server_->post("/api/v1/runs/" + run.id + "/games", submission);
  ASSERT_EQ(first.status, 202) << first.body;
  // The same bytes are sent again without waiting for the first verdict, so the 409 must not
  // depend on it. The last check shows that the repeat did not disturb the first game.
  const auto again = server_->post("/api/v1/runs/" + run.id + "/games", submission);
  EXPECT_EQ(again.status, 409) << again.body;
  EXPECT_NE(again.body.find("of this run was submitted before"), std::string::npos) << again.body;
  EXPECT_EQ(wait_for_verdict(*server_, first.data()["game"])["status"], "verified");
}

TEST_F(ForgedSubmissions, NamesThatCannotBeShownAreRefused) {
  // Some literals below are split because a hex escape takes in every hex digit after it: unsplit,
  // \x9b followed by 2J would be read as \x9b2. The name is a std::string so that the one with a
  // NUL keeps its full length of 3.
  const struct {
    const char* what;
    std::string name;
    const char* reason;
  } names[] = {
      {"an escape sequence", "A\x1b[2J", "control character"},
      {"a NUL", std::string("a\0b", 3), "control character"},
      {"DEL", "a\x7f", "control character"},
      {"a C1 control",
       "a\xc2\x9b"
       "2J",
       "control character"},
      {"a line separator",
       "a\xe2\x80\xa8"
       "b",
       "control character"},
      {"a right-to-left override",
       "\xe2\x80\xae"
       "evil",
       "bidirectional"},
      {"an isolate",
       "a\xe2\x81\xa6"
       "b",
       "bidirectional"},
      {"nothing", "", "empty"},
      {"21 characters", std::string(21, 'x'), "longer than 20"},
  };
  for (const auto& bad : names) {
    SCOPED_TRACE(bad.what);
    const auto reply = server_->post(
        "/api/v1/runs", json{{"kind", "free"}, {"name", bad.name}, {"key", key_for("names")}});
    EXPECT_EQ(reply.status, 400) << reply.body;
    EXPECT_NE(reply.body.find(bad.reason), std::string::npos) << reply.body;
  }
  // Twenty characters after NFC: "é" written as e and a combining accent, twenty times.
  std::string accented;
  // Each step adds two code points in three bytes, 40 and 60 in the end. The name passes the limit
  // of 20 only if it is counted after composing.
  for (int i = 0; i < 20; ++i) accented += "e\xcc\x81";
  const auto reply = server_->post(
      "/api/v1/runs", json{{"kind", "free"}, {"name", accented}, {"key", key_for("accent")}});
  EXPECT_EQ(reply.status, 201) << reply.body;
  // The composed spelling is the same name: another key cannot have it.
  std::string composed;
  for (int i = 0; i < 20; ++i) composed += "\xc3\xa9";
  const auto taken = server_->post(
      "/api/v1/runs", json{{"kind", "free"}, {"name", composed}, {"key", key_for("other")}});
  // A 403 rather than a 400: the name itself is allowed, but it is held by the key that sent the
  // longer spelling.
  EXPECT_EQ(taken.status, 403) << taken.body;
}

}  // namespace
