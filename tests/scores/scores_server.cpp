#include "scores_server.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace scores_test {

namespace fs = std::filesystem;

const char* const kShortGame = "600 0 0 1\n601 0 0 0\n30000 0 0 2\n";
const char* const kLateGame = "600 0 0 1\n601 0 0 0\n20000 0 0 1\n20001 0 0 0\n60000 0 0 2\n";

json Reply::data() const { return json::parse(body, nullptr, false); }

std::string Reply::header(const std::string& name) const {
  const auto found = headers.find(name);
  return found == headers.end() ? std::string() : found->second;
}

Scratch::Scratch() {
  std::string pattern = (fs::temp_directory_path() / "pemi2-scores-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a scratch folder");
  dir_ = pattern;
}

Scratch::~Scratch() {
  std::error_code ignored;
  fs::remove_all(dir_, ignored);
}

namespace {

std::size_t take_body(char* data, std::size_t size, std::size_t count, void* into) {
  static_cast<std::string*>(into)->append(data, size * count);
  return size * count;
}

std::size_t take_header(char* data, std::size_t size, std::size_t count, void* into) {
  std::string line(data, size * count);
  const auto colon = line.find(':');
  if (colon != std::string::npos) {
    std::string name = line.substr(0, colon);
    for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ')) value.erase(0, 1);
    while (!value.empty() && (value.back() == '\r' || value.back() == '\n')) value.pop_back();
    (*static_cast<std::map<std::string, std::string>*>(into))[name] = value;
  }
  return size * count;
}

struct CurlGlobal {
  CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

}  // namespace

Reply http(const std::string& method, const std::string& url, const std::string& body,
           const std::vector<std::string>& headers) {
  static CurlGlobal once;
  Reply reply;
  CURL* curl = curl_easy_init();
  if (!curl) throw std::runtime_error("curl_easy_init failed");
  curl_slist* list = nullptr;
  for (const auto& header : headers) list = curl_slist_append(list, header.c_str());
  if (method == "POST") list = curl_slist_append(list, "Content-Type: application/json");
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
  if (method == "HEAD") curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  if (method == "POST") {
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  }
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, take_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply.body);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, take_header);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &reply.headers);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 120L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_PATH_AS_IS, 1L);  // "../" reaches the server as sent
  const auto done = curl_easy_perform(curl);
  if (done == CURLE_OK) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
  curl_slist_free_all(list);
  curl_easy_cleanup(curl);
  if (done != CURLE_OK && reply.status == 0) {
    reply.body = std::string("curl: ") + curl_easy_strerror(done);
  }
  return reply;
}

TestDatabase::TestDatabase(const std::string& engine) {
  if (engine == "postgres") {
    cluster_ = std::make_unique<PostgresCluster>();
    url_ = cluster_->new_database();
  } else if (engine != "sqlite") {
    throw std::runtime_error("no engine " + engine);
  }
}

std::vector<std::string> TestDatabase::args(std::vector<std::string> more) const {
  if (cluster_) more.push_back("--db=" + url_);
  return more;
}

ServerProcess::ServerProcess(const fs::path& folder, const std::vector<std::string>& args,
                             const std::vector<std::string>& launcher)
    : folder_(folder),
      db_((folder / "scores.db").string()),
      log_path_((folder / "server.log").string()) {
  for (const auto& arg : args) {
    if (arg.rfind("--db=", 0) == 0) db_ = arg.substr(5);
  }
  std::vector<std::string> argv = {PEMI2_SCORES_BINARY, "--listen=127.0.0.1:0",
                                   "--db=" + (folder / "scores.db").string()};
  // Tests poll as fast as they like unless they are about the rate.
  bool rate_named = false;
  for (const auto& arg : args) rate_named |= arg.rfind("--address-rate", 0) == 0;
  if (!rate_named) argv.push_back("--address-rate=1000000");
  argv.insert(argv.end(), args.begin(), args.end());
  argv.insert(argv.begin(), launcher.begin(), launcher.end());
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  const int log_fd = open(log_path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  pid_ = fork();
  if (pid_ == 0) {
    dup2(out[1], STDOUT_FILENO);
    dup2(log_fd, STDERR_FILENO);
    std::vector<char*> raw;
    for (auto& arg : argv) raw.push_back(arg.data());
    raw.push_back(nullptr);
    execvp(raw[0], raw.data());
    _exit(127);
  }
  close(out[1]);
  close(log_fd);
  out_fd_ = out[0];
  // The one line it prints once it listens; a server that cannot start says why and ends.
  std::string line;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd ready{out_fd_, POLLIN, 0};
    if (poll(&ready, 1, 200) <= 0) continue;
    char buffer[256];
    const auto got = read(out_fd_, buffer, sizeof buffer);
    if (got <= 0) break;
    line.append(buffer, static_cast<std::size_t>(got));
  }
  const std::string start = "listening on http://127.0.0.1:";
  if (line.rfind(start, 0) != 0) {
    kill_hard();
    throw std::runtime_error("the server did not start: '" + line + "'; its log: " + this->log());
  }
  port_ = std::stoi(line.substr(start.size()));
  url_ = "http://127.0.0.1:" + std::to_string(port_);
}

ServerProcess::~ServerProcess() {
  if (pid_ > 0) stop();
  if (out_fd_ >= 0) close(out_fd_);
}

std::string ServerProcess::log() const { return headless::read_file(log_path_); }

Reply ServerProcess::get(const std::string& path) const { return http("GET", url_ + path); }

Reply ServerProcess::post(const std::string& path, const std::string& body) const {
  return http("POST", url_ + path, body);
}

int ServerProcess::stop() {
  if (pid_ <= 0) return -1;
  kill(pid_, SIGTERM);
  int status = 0;
  for (int i = 0; i < 600; ++i) {  // 60 s at most; then it is a fault, and killed
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  kill_hard();
  return -1;
}

void ServerProcess::kill_hard() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

std::string key_for(const std::string& seed) {
  std::string key = seed;
  for (auto& c : key) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  key += std::string(43, 'k');
  return key.substr(0, 43);
}

namespace {

bool is_url(const std::string& db) { return db.rfind("postgresql://", 0) == 0; }

}  // namespace

void sql(const std::string& db, const std::string& statement) {
  if (is_url(db)) {
    pg_rows(db, statement);
    return;
  }
  sqlite3* handle = nullptr;
  if (sqlite3_open(db.c_str(), &handle) != SQLITE_OK) throw std::runtime_error("cannot open db");
  sqlite3_busy_timeout(handle, 30000);
  char* message = nullptr;
  const int status = sqlite3_exec(handle, statement.c_str(), nullptr, nullptr, &message);
  const std::string why = message ? message : "";
  sqlite3_free(message);
  sqlite3_close(handle);
  if (status != SQLITE_OK) throw std::runtime_error("sql: " + why + ": " + statement);
}

long sql_number(const std::string& db, const std::string& query) {
  const std::string text = sql_text(db, query);
  return text.empty() ? 0 : std::stol(text);
}

std::string sql_text(const std::string& db, const std::string& query) {
  if (is_url(db)) {
    const auto rows = pg_rows(db, query);
    return rows.empty() || rows[0].empty() ? "" : rows[0][0];
  }
  sqlite3* handle = nullptr;
  if (sqlite3_open(db.c_str(), &handle) != SQLITE_OK) throw std::runtime_error("cannot open db");
  sqlite3_busy_timeout(handle, 30000);
  std::string value;
  sqlite3_exec(
      handle, query.c_str(),
      [](void* into, int, char** values, char**) {
        *static_cast<std::string*>(into) = values[0] ? values[0] : "";
        return 1;  // the first row is enough
      },
      &value, nullptr);
  sqlite3_close(handle);
  return value;
}

void backdate_run(const std::string& db, const std::string& run, long seconds) {
  // Run ids are base64url: nothing in one can break out of the quotes.
  sql(db, "UPDATE runs SET dealt_at = dealt_at - " + std::to_string(seconds) + " WHERE id = '" +
              run + "'");
}

std::string make_replay(long clock, const std::string& script, const std::string& picture) {
  headless::Sandbox sandbox;
  sandbox.write("in.txt", script);
  if (!picture.empty()) sandbox.write("qx2.pi", headless::read_file(picture));
  const auto made = sandbox.run(
      {"--time=" + std::to_string(clock), "--input=in.txt", "--make-replay=game.pemi2replay"});
  if (made.exit_status != 0) throw std::runtime_error("pemi2 made no replay: " + made.err);
  return sandbox.read("game.pemi2replay");
}

std::string endless_replay(long clock) {
  const auto genuine = make_replay(clock, kShortGame);
  auto replay = with_field(with_field(genuine, "game", "1000000"), "end", "8388608");
  replay.erase(replay.find("\ntime ") + 1);
  replay += "time " + std::to_string(clock) + "\n600 0 0 1\n601 0 0 0\n";
  for (long blank = 1300; blank < 8388600; blank += 700) {
    replay += std::to_string(blank) + " 0 0 1\n" + std::to_string(blank + 1) + " 0 0 0\n";
  }
  return replay + "8388608 0 0 0\n";
}

std::string replay_field(const std::string& replay, const std::string& key) {
  const std::string start = "#replay " + key + " ";
  const auto at = replay.find(start);
  if (at == std::string::npos) return "";
  const auto end = replay.find('\n', at);
  return replay.substr(at + start.size(), end - at - start.size());
}

std::string with_field(const std::string& replay, const std::string& key,
                       const std::string& value) {
  const std::string start = "#replay " + key + " ";
  auto changed = replay;
  const auto at = changed.find(start);
  if (at == std::string::npos) throw std::runtime_error("no " + key + " field");
  const auto end = changed.find('\n', at);
  changed.replace(at + start.size(), end - at - start.size(), value);
  return changed;
}

Reply poll_until(const ServerProcess& server, const std::string& path, long status) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  Reply reply;
  while (std::chrono::steady_clock::now() < deadline) {
    reply = server.get(path);
    if (reply.status == status) return reply;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return reply;
}

json wait_for_verdict(const ServerProcess& server, const std::string& game,
                      std::chrono::seconds patience) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  json last;
  while (std::chrono::steady_clock::now() < deadline) {
    const auto reply = server.get("/api/v1/games/" + game);
    last = reply.data();
    if (reply.status == 200 && last.value("status", "") != "queued") return last;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return last;
}

json deal(const ServerProcess& server, const std::string& name, const std::string& key,
          const std::string& kind) {
  const auto reply =
      server.post("/api/v1/runs", json{{"kind", kind}, {"name", name}, {"key", key}});
  if (reply.status != 201) {
    throw std::runtime_error("no run dealt: " + std::to_string(reply.status) + " " + reply.body);
  }
  return reply.data();
}

}  // namespace scores_test
