// The native clients against a real score server over real HTTP: a headless ranked run whose
// games reach the table verified, a game whose end finds the server away (it waits in the
// outbox and is ranked at the next start), and --submit's verdicts. The headless runner is
// faster than real time, so the tests let the run's real time pass by moving its dealing
// back in the server's database, as a player's wait would.
#ifdef PEMI2_SCORES_BINARY

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "support/headless_run.h"
#include "support/score_server.h"
#include "support/tool_run.h"
#include "support/x_display.h"

namespace {

namespace fs = std::filesystem;

const fs::path kScript = fs::path(PEMI2_SOURCE_DIR) / "tests/data/replays/random_1.txt";

class RankedClient : public testing::Test {
 protected:
  void SetUp() override {
    const fs::path config = sandbox_.beside("config") / "pemi2";
    fs::create_directories(config);
    std::ofstream(config / "pemi2.conf") << "name = Tester\n";
  }

  headless::RunOptions run_options() const {
    headless::RunOptions options;
    options.environment = {"XDG_CONFIG_HOME=" + sandbox_.beside("config").string()};
    options.timeout_seconds = 600;
    return options;
  }

  // The server's runs, dealt an hour earlier: their real time has passed.
  void let_real_time_pass() const { server_.sql("UPDATE runs SET dealt_at = dealt_at - 3600;"); }

  long runs_dealt() const {
    const std::string out = server_.sql("SELECT count(*) FROM runs;");
    return out.empty() ? 0 : std::stol(out);
  }

  // A ranked headless run whose input script comes through a FIFO, only once the run is
  // dealt and `meanwhile` has been done: the game plays after what the test did in between.
  headless::Result ranked_run(const std::function<void()>& meanwhile,
                              const std::string& kind = "--ranked") const {
    const fs::path fifo = sandbox_.dir() / "script";
    EXPECT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::thread feeder([&] {
      if (!xtest::wait_until([&] { return runs_dealt() > 0; }, std::chrono::seconds(60))) return;
      meanwhile();
      int fd = -1;
      for (int tries = 0; fd < 0 && tries < 3000; ++tries) {  // until pemi2 opens it to read
        fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      if (fd < 0) return;
      fcntl(fd, F_SETFL, 0);
      const std::string script = headless::read_file(kScript);
      EXPECT_EQ(write(fd, script.data(), script.size()), static_cast<ssize_t>(script.size()));
      close(fd);
    });
    auto result =
        sandbox_.run({"--server=" + server_.url(), kind, "--input=script"}, run_options());
    feeder.join();
    return result;
  }

  std::vector<fs::path> waiting() const {
    std::vector<fs::path> files;
    const fs::path outbox = sandbox_.dir() / "replays/outbox";
    if (!fs::exists(outbox)) return files;
    for (const auto& entry : fs::directory_iterator(outbox)) {
      if (entry.is_regular_file()) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
  }

  nlohmann::json table() const {
    const auto got = tool_run::run("/usr/bin/curl", {"-s", server_.url() + "/api/v1/tables/all"});
    return nlohmann::json::parse(got.out, nullptr, false);
  }

  // A line of standard error that begins so.
  static bool says(const headless::Result& r, const std::string& begun) {
    return r.err.find("pemi2: " + begun) != std::string::npos;
  }

  headless::Sandbox sandbox_;
  scores_test::ScoreServer server_;
};

TEST_F(RankedClient, AHeadlessRankedGameReachesTheTableVerified) {
  const auto r = ranked_run([&] { let_real_time_pass(); });
  EXPECT_EQ(r.exit_status, 0) << r.err << server_.log();
  EXPECT_TRUE(says(r, "game 1 sent")) << r.err;
  EXPECT_TRUE(says(r, "game 1: 1st of 1 (score ")) << r.err << server_.log();
  EXPECT_TRUE(waiting().empty()) << "nothing is left waiting";
  const auto rows = table();
  ASSERT_TRUE(rows.is_object()) << rows;
  ASSERT_EQ(rows["total"], 1) << rows;
  EXPECT_EQ(rows["rows"][0]["name"], "Tester");
  // The key: made at this first ranked run, the player's alone, never said.
  const fs::path key = sandbox_.beside("config") / "pemi2/pemi2.key";
  EXPECT_EQ(fs::status(key).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  const std::string text = headless::read_file(key);
  ASSERT_EQ(text.size(), 44u);
  EXPECT_EQ(r.err.find(text.substr(0, 43)), std::string::npos);
  EXPECT_EQ(server_.log().find(text.substr(0, 43)), std::string::npos);
}

TEST_F(RankedClient, TodaysRunIsRankedAmongTodaysGames) {
  const auto r = ranked_run([&] { let_real_time_pass(); }, "--daily");
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_TRUE(says(r, "today's run on " + server_.url())) << r.err;
  EXPECT_TRUE(says(r, "game 1: 1st of 1 today (score ")) << r.err << server_.log();
}

TEST_F(RankedClient, AGameThatEndsWithTheServerAwayIsRankedAtTheNextStart) {
  const auto offline = ranked_run([&] { server_.stop(); });
  EXPECT_EQ(offline.exit_status, 0) << offline.err;
  const auto files = waiting();
  ASSERT_GE(files.size(), 2u) << offline.err;
  EXPECT_EQ(files[0].filename().string().find("-game-1.pemi2replay"), 22u) << files[0];
  EXPECT_EQ(files[1].extension(), ".pemi2send");
  EXPECT_NE(offline.err.find("game 1 waits in replays/outbox"), std::string::npos) << offline.err;

  server_.restart();
  let_real_time_pass();
  // A headless run reaches a server only when its command line names one: the settings'
  // server is the window's.
  std::ofstream(sandbox_.beside("config") / "pemi2/pemi2.conf")
      << "name = Tester\nserver = " << server_.url() << "\n";
  const auto unnamed = sandbox_.run({"--input=" + kScript.string(), "--until=1"}, run_options());
  EXPECT_EQ(unnamed.err, "");
  EXPECT_EQ(waiting(), files);
  const auto next = sandbox_.run(
      {"--server=" + server_.url(), "--input=" + kScript.string(), "--until=1"}, run_options());
  EXPECT_EQ(next.exit_status, 0) << next.err;
  EXPECT_TRUE(says(next, "game 1: 1st of 1 (score ")) << next.err << server_.log();
  EXPECT_TRUE(waiting().empty()) << next.err;
  EXPECT_EQ(table()["total"], 1);
}

TEST_F(RankedClient, AWaitingGameWhoseRunExpiredIsKeptAndToldOnce) {
  ranked_run([&] { server_.stop(); });
  auto files = waiting();
  ASSERT_GE(files.size(), 2u);
  const fs::path replay = files[0], sidecar = files[1];
  // Its run ran out while it waited (the sidecar says when, as the server dealt it).
  std::string text = headless::read_file(sidecar);
  const auto expires = text.find("expires ");
  ASSERT_NE(expires, std::string::npos) << text;
  text.replace(expires, text.find('\n', expires) - expires, "expires 2000-01-01T00:00:00Z");
  std::ofstream(sidecar) << text;
  server_.restart();
  const std::vector<std::string> next_start = {"--server=" + server_.url(),
                                               "--input=" + kScript.string(), "--until=1"};
  const auto first = sandbox_.run(next_start, run_options());
  EXPECT_EQ(first.exit_status, 0) << first.err;
  EXPECT_TRUE(says(first, "game 1's run expired before it was sent; its replay is kept as "))
      << first.err;
  const fs::path kept = sandbox_.dir() / "replays/outbox/expired" / replay.filename();
  EXPECT_TRUE(fs::exists(kept));
  EXPECT_TRUE(fs::exists(kept.parent_path() / sidecar.filename()));
  const auto second = sandbox_.run(next_start, run_options());
  EXPECT_EQ(second.err.find("game 1's run expired"), std::string::npos) << "told once";
  EXPECT_TRUE(fs::exists(kept));
}

TEST_F(RankedClient, SubmitTellsTheVerdictOrTheRefusal) {
  ranked_run([&] { server_.stop(); });
  const auto files = waiting();
  ASSERT_GE(files.size(), 2u);
  const std::string replay = files[0].string();
  server_.restart();
  // As the player runs it, the key and the name from the settings.
  const std::vector<std::string> submit = {"XDG_CONFIG_HOME=" + sandbox_.beside("config").string(),
                                           PEMI2_BINARY, "--submit=" + replay,
                                           "--server=" + server_.url()};
  const tool_run::Output too_soon = tool_run::run("/usr/bin/env", submit);
  // The runner outran real time: refused, and the replay waits on.
  EXPECT_EQ(too_soon.status, 1) << too_soon.out << too_soon.err;
  EXPECT_NE(too_soon.out.find("game 1 refused (422): "), std::string::npos) << too_soon.out;
  EXPECT_TRUE(fs::exists(replay));

  let_real_time_pass();
  const tool_run::Output ranked = tool_run::run("/usr/bin/env", submit);
  EXPECT_EQ(ranked.status, 0) << ranked.out << ranked.err << server_.log();
  EXPECT_EQ(ranked.out.rfind("game 1 sent\ngame 1: 1st of 1 (score ", 0), 0u) << ranked.out;
  EXPECT_FALSE(fs::exists(replay)) << "it has left the outbox";
}

// One answer on a loopback port, whatever was asked: what a server that is not pemi2-scores
// (or a broken one) might say.
class OneAnswer {
 public:
  explicit OneAnswer(std::string answer) : answer_(std::move(answer)) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof at;
    bind(listener_, reinterpret_cast<sockaddr*>(&at), size);
    listen(listener_, 4);
    getsockname(listener_, reinterpret_cast<sockaddr*>(&at), &size);
    url_ = "http://127.0.0.1:" + std::to_string(ntohs(at.sin_port));
    thread_ = std::thread([this] {
      pollfd ready{listener_, POLLIN, 0};
      if (poll(&ready, 1, 60000) <= 0) return;
      const int client = accept(listener_, nullptr, nullptr);
      std::string asked;
      char bytes[4096];
      // The request's head and whatever body came with it, within a bound.
      for (int reads = 0; reads < 100 && asked.find("\r\n\r\n") == std::string::npos; ++reads) {
        pollfd more{client, POLLIN, 0};
        if (poll(&more, 1, 1000) <= 0) break;
        const ssize_t got = read(client, bytes, sizeof bytes);
        if (got <= 0) break;
        asked.append(bytes, static_cast<std::size_t>(got));
      }
      EXPECT_EQ(write(client, answer_.data(), answer_.size()),
                static_cast<ssize_t>(answer_.size()));
      close(client);
    });
  }
  ~OneAnswer() {
    thread_.join();
    close(listener_);
  }
  const std::string& url() const { return url_; }

 private:
  std::string answer_, url_;
  int listener_ = -1;
  std::thread thread_;
};

std::string http_answer(const std::string& status, const std::string& body) {
  return "HTTP/1.1 " + status +
         "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

TEST(RankedClientUsage, AMalformedAnswerIsOneClearLine) {
  const std::pair<std::string, const char*> cases[] = {
      {http_answer("201 Created", "not json"),
       "the score server's answer is malformed: not a JSON object"},
      {http_answer("201 Created", R"({"run": "../../x", "time": 5, "kind": "free"})"),
       "the score server's answer is malformed: no run id, time or kind"},
      {http_answer("201 Created", R"({"run": "AAAAAAAAAAAAAAAAAAAAAA", "time": 1e300,)"
                                  R"( "kind": "free"})"),
       "the score server's answer is malformed: no run id, time or kind"},
      {http_answer("403 Forbidden", "{\"error\": \"that name is \\u001b[31mtaken\"}"),
       "no run: that name is \\x1B[31mtaken"},
      {http_answer("500 Oops", "<html>"), "no run: the server answered 500 without a reason"},
  };
  for (const auto& [answer, said] : cases) {
    const headless::Sandbox sandbox;
    const OneAnswer server(answer);
    headless::RunOptions options;
    options.environment = {"XDG_CONFIG_HOME=" + sandbox.beside("config").string()};
    options.timeout_seconds = 120;
    const auto r = sandbox.run({"--ranked", "--server=" + server.url(), "--name=Tester"}, options);
    EXPECT_EQ(r.exit_status, 1) << r.err;
    EXPECT_EQ(r.err, std::string("pemi2: ") + said + "\n") << answer;
  }
}

TEST(RankedClientUsage, SubmitWithoutAServerIsOneLine) {
  const headless::Sandbox sandbox;
  headless::RunOptions options;
  options.environment = {"XDG_CONFIG_HOME=" + sandbox.beside("no-config").string()};
  const auto r = sandbox.run({"--submit=none.pemi2replay"}, options);
  EXPECT_EQ(r.exit_status, 2);
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_NE(r.err.find("--submit needs a score server"), std::string::npos) << r.err;
}

}  // namespace

#endif  // PEMI2_SCORES_BINARY
