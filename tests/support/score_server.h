// A real pemi2-scores on a loopback port of its own (below the range the system gives the
// local ends of connections), with a real database file in a folder of its own, for the
// clients' whole-program tests: started, stopped and started again
// on the same port (a client's outbox names the server by its address), its database read and
// changed through the sqlite3 shell (to let a run's real time pass at once).
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/tool_run.h"

namespace scores_test {

class ScoreServer {
 public:
  ScoreServer() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "pemi2-scores-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make the server's folder");
    folder_ = pattern;
    // A port below the system's range for the local ends of connections (32768 and up on
    // Linux): one the system picked could be taken by some connection's own end while the
    // server is stopped, and its restart on the same port then fail.
    std::random_device random;
    for (int attempt = 1;; ++attempt) {
      try {
        start("127.0.0.1:" + std::to_string(20000 + random() % 12000));
        return;
      } catch (const std::runtime_error& failed) {
        if (attempt == 40 || !std::strstr(failed.what(), "Address already in use")) throw;
      }
    }
  }
  ~ScoreServer() {
    stop();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  ScoreServer(const ScoreServer&) = delete;
  ScoreServer& operator=(const ScoreServer&) = delete;

  const std::string& url() const { return url_; }
  std::filesystem::path database() const { return folder_ / "scores.db"; }
  // What it said on standard error, for a test that failed.
  std::string log() const {
    const auto done = tool_run::run("/bin/cat", {(folder_ / "server.err").string()});
    return done.out;
  }

  // SIGTERM, as a service manager stops it, and its end waited for.
  void stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > until) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    pid_ = -1;
  }
  // Again, on the port it had.
  void restart() { start(url_.substr(std::string("http://").size())); }

  // One statement through the sqlite3 shell; its output.
  std::string sql(const std::string& statement) const {
    const auto done = tool_run::run("/usr/bin/sqlite3", {database().string(), statement});
    if (done.status != 0) throw std::runtime_error("sqlite3: " + done.err);
    return done.out;
  }

 private:
  void start(const std::string& listen) {
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("no pipe");
    const std::string err = (folder_ / "server.err").string();
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], 1);
      const int log = open(err.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
      if (log >= 0) dup2(log, 2);
      close(out[0]);
      const std::string db = "--db=" + database().string(), at = "--listen=" + listen;
      execl(PEMI2_SCORES_BINARY, PEMI2_SCORES_BINARY, db.c_str(), at.c_str(), "--workers=2",
            static_cast<char*>(nullptr));
      _exit(127);
    }
    close(out[1]);
    // "listening on http://127.0.0.1:PORT", within a bound.
    std::string line;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < until) {
      pollfd ready{out[0], POLLIN, 0};
      if (poll(&ready, 1, 200) <= 0) continue;
      char bytes[256];
      const ssize_t got = read(out[0], bytes, sizeof bytes);
      if (got <= 0) break;
      line.append(bytes, static_cast<std::size_t>(got));
    }
    close(out[0]);
    const std::string prefix = "listening on ";
    if (line.rfind(prefix, 0) != 0 || line.find('\n') == std::string::npos) {
      stop();
      throw std::runtime_error("pemi2-scores did not start: '" + line + "'; it said: " + log());
    }
    url_ = line.substr(prefix.size(), line.find('\n') - prefix.size());
  }

  std::filesystem::path folder_;
  pid_t pid_ = -1;
  std::string url_;
};

}  // namespace scores_test
