// The score server under load, as players would load it: N clients submit G games (genuine
// replays made beforehand by the real pemi2) to daily runs dealt for them, while readers fetch
// the tables; reports the games verified a second, the tables' latency while the workers
// verify, and the memory and CPU of each server process and of its checks.
//
//   scores_load --url=http://127.0.0.1:PORT [--url=...] [--pid=PID ...] --pemi2=PATH
//               [--games=10000] [--clients=16] [--readers=2] [--reads=100] [--players=200]
//               [--timeout=3600]
//
// --reads: the table reads a second of all readers together, as players looking at the
// tables would make them (each reader waits its share between reads).
//
// Every daily run of a day has the day's clock, so one replay serves any number of runs: the
// replays (1 to 4 games of a run, each with a different motion, 16 in all, 13 s to 90 s of
// play) are made once for that clock and dealt round the runs. The servers must allow the load
// (`--address-rate` and `--key-rate` raised, as bench/scores_load.sh starts them) and serve
// /metrics to this machine: the verdicts are counted there. Loopback only: the URLs must
// name 127.0.0.1 or [::1]. Everything is bounded by --timeout.
#include <curl/curl.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

struct Options {
  std::vector<std::string> urls;
  std::vector<int> pids;
  std::string pemi2;
  int games = 10000, clients = 16, readers = 2, players = 200;
  int reads = 100;  // table reads a second, all readers together
  double timeout = 3600;
};

[[noreturn]] void fail(const std::string& why) {
  std::cerr << "scores_load: " << why << "\n";
  std::exit(1);
}

Options parse(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const auto eq = arg.find('=');
    const std::string name = arg.substr(0, eq),
                      value = eq == std::string::npos ? "" : arg.substr(eq + 1);
    auto whole = [&](int low) {
      char* end = nullptr;
      const long n = std::strtol(value.c_str(), &end, 10);
      if (value.empty() || *end || n < low || n > 10000000) fail("bad value: " + arg);
      return static_cast<int>(n);
    };
    if (name == "--url") {
      if (value.rfind("http://127.0.0.1:", 0) != 0 && value.rfind("http://[::1]:", 0) != 0) {
        fail("loopback servers only: " + value);
      }
      options.urls.push_back(value);
    } else if (name == "--pid") {
      options.pids.push_back(whole(1));
    } else if (name == "--pemi2") {
      options.pemi2 = value;
    } else if (name == "--games") {
      options.games = whole(1);
    } else if (name == "--clients") {
      options.clients = whole(1);
    } else if (name == "--readers") {
      options.readers = whole(0);
    } else if (name == "--reads") {
      options.reads = whole(1);
    } else if (name == "--players") {
      options.players = whole(1);
    } else if (name == "--timeout") {
      options.timeout = whole(1);
    } else {
      fail("unknown option " + arg + " (see the comment at the top of bench/scores_load.cpp)");
    }
  }
  if (options.urls.empty() || options.pemi2.empty()) fail("needs --url and --pemi2");
  return options;
}

// One client's connection, kept alive between requests.
class Http {
 public:
  Http() : curl_(curl_easy_init()) {}
  ~Http() { curl_easy_cleanup(curl_); }
  Http(const Http&) = delete;
  Http& operator=(const Http&) = delete;

  long request(const std::string& url, const std::string* body, std::string& reply) {
    reply.clear();
    curl_easy_reset(curl_);
    curl_easy_setopt(curl_, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl_, CURLOPT_TIMEOUT, 60L);
    curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, &Http::take);
    curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &reply);
    curl_slist* headers = nullptr;
    if (body) {
      headers = curl_slist_append(headers, "Content-Type: application/json");
      curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, headers);
      curl_easy_setopt(curl_, CURLOPT_POSTFIELDS, body->data());
      curl_easy_setopt(curl_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
    }
    long status = 0;
    if (curl_easy_perform(curl_) == CURLE_OK) {
      curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &status);
    }
    curl_slist_free_all(headers);
    return status;
  }

 private:
  static std::size_t take(char* data, std::size_t size, std::size_t count, void* into) {
    static_cast<std::string*>(into)->append(data, size * count);
    return size * count;
  }
  CURL* curl_;
};

struct Run {
  std::string url, id;
  int player = 0;
  Clock::time_point dealt;
};

std::string key_of(int player) {
  std::string key = "loadkey" + std::to_string(player);
  return key + std::string(43 - key.size(), 'k');
}

// The scripts of the replays: `games` games of one run, each started by a click, with a small
// motion that makes each variant's games its own.
std::string script(int games, int motion) {
  std::ostringstream text;
  for (int i = 0; i < games; ++i) {
    const int click = 600 + 1400 * i + 53 * motion;
    text << click << " 0 0 1\n" << click + 1 << " 0 0 0\n";
    text << click + 200 << " " << motion - 2 << " " << 1 - motion % 3 << " 0\n";
  }
  text << 600 + 1400 * games + 700 << " 0 0 2\n";
  return text.str();
}

struct Replay {
  std::string text;
  long end = 0;
};

// Makes every replay for `clock` at once, each by pemi2 in a scratch folder of its own.
std::vector<Replay> make_replays(const std::string& pemi2, long clock) {
  std::vector<std::string> folders;
  std::vector<pid_t> children;
  for (int games = 1; games <= 4; ++games) {
    for (int motion = 0; motion < 4; ++motion) {
      char folder[] = "/tmp/scores-load-XXXXXX";
      if (!mkdtemp(folder)) fail("cannot make a scratch folder");
      folders.push_back(folder);
      std::ofstream(std::string(folder) + "/in.txt") << script(games, motion);
      const pid_t child = fork();
      if (child == 0) {
        if (chdir(folder) != 0) _exit(127);
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, STDOUT_FILENO);
        dup2(quiet, STDERR_FILENO);
        const std::string time = "--time=" + std::to_string(clock);
        execl(pemi2.c_str(), pemi2.c_str(), "--headless", time.c_str(), "--input=in.txt",
              "--make-replay=r.pemi2replay", "--frame-log=/dev/null", static_cast<char*>(nullptr));
        _exit(127);
      }
      children.push_back(child);
    }
  }
  std::vector<Replay> replays;
  for (std::size_t i = 0; i < children.size(); ++i) {
    int status = 0;
    waitpid(children[i], &status, 0);
    std::ifstream in(folders[i] + "/r.pemi2replay");
    std::stringstream text;
    text << in.rdbuf();
    Replay replay{text.str(), 0};
    const auto at = replay.text.find("#replay end ");
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || at == std::string::npos) {
      fail("pemi2 made no replay in " + folders[i]);
    }
    replay.end = std::atol(replay.text.c_str() + at + 12);
    replays.push_back(replay);
    std::filesystem::remove_all(folders[i]);
  }
  return replays;
}

// The verdicts a server has counted (every outcome), from its /metrics; -1 when unreadable.
long verdicts(Http& http, const std::string& url) {
  std::string text;
  if (http.request(url + "/metrics", nullptr, text) != 200) return -1;
  long total = 0;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("pemi2_scores_verifications_total{", 0) == 0) {
      total += std::atol(line.c_str() + line.rfind(' ') + 1);
    }
  }
  return total;
}

// A file of /proc whole, "" when it cannot be read (its process gone meanwhile).
std::string proc_file(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "";
  std::string text;
  char buffer[4096];
  for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;) {
    text.append(buffer, static_cast<std::size_t>(got));
  }
  close(fd);
  return text;
}

// Fields of /proc/PID/status in KiB ("VmRSS", "VmHWM"); 0 when gone.
long status_kib(int pid, const std::string& field) {
  std::istringstream in(proc_file("/proc/" + std::to_string(pid) + "/status"));
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(field + ":", 0) == 0) return std::atol(line.c_str() + field.size() + 1);
  }
  return 0;
}

// CPU seconds of a process and of the children it has waited for (utime+stime, cutime+cstime).
std::pair<double, double> cpu_seconds(int pid) {
  const std::string text = proc_file("/proc/" + std::to_string(pid) + "/stat");
  const auto end = text.rfind(')');
  if (end == std::string::npos) return {0, 0};
  std::istringstream fields(text.substr(end + 2));
  std::vector<std::string> f;
  for (std::string word; fields >> word;) f.push_back(word);
  if (f.size() < 15) return {0, 0};
  const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
  // After the ')' : state is field 0, utime 11, stime 12, cutime 13, cstime 14.
  return {(std::stod(f[11]) + std::stod(f[12])) / tick,
          (std::stod(f[13]) + std::stod(f[14])) / tick};
}

// The resident memory (KiB) of the largest child of `pid` now, and how many children it has.
std::pair<long, int> children_rss(int pid) {
  long largest = 0;
  int count = 0;
  DIR* proc = opendir("/proc");
  if (!proc) return {0, 0};
  while (const dirent* entry = readdir(proc)) {
    const int child = std::atoi(entry->d_name);
    if (child <= 0) continue;
    const std::string text = proc_file("/proc/" + std::to_string(child) + "/stat");
    const auto end = text.rfind(')');
    if (end == std::string::npos) continue;
    int parent = 0;
    char state = 0;
    if (std::sscanf(text.c_str() + end + 2, "%c %d", &state, &parent) != 2 || parent != pid) {
      continue;
    }
    ++count;
    largest = std::max(largest, status_kib(child, "VmRSS"));
  }
  closedir(proc);
  return {largest, count};
}

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const auto at = static_cast<std::size_t>(std::ceil(p * static_cast<double>(values.size()))) - 1;
  return values[std::min(at, values.size() - 1)];
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = parse(argc, argv);
  curl_global_init(CURL_GLOBAL_DEFAULT);
  const auto started = Clock::now();
  const auto deadline = started + std::chrono::duration_cast<Clock::duration>(
                                      std::chrono::duration<double>(options.timeout));
  auto late = [&] { return Clock::now() > deadline; };

  // The runs, dealt first: each client deals its share.
  std::vector<Run> runs(static_cast<std::size_t>(options.games));
  std::atomic<int> next{0}, refused_deals{0};
  auto each_client = [&](auto&& work) {
    std::vector<std::thread> threads;
    for (int c = 0; c < options.clients; ++c) threads.emplace_back(work);
    for (auto& thread : threads) thread.join();
  };
  std::atomic<long> clock{-1};
  each_client([&] {
    Http http;
    for (int i = next++; i < options.games && !late(); i = next++) {
      Run& run = runs[static_cast<std::size_t>(i)];
      run.url = options.urls[static_cast<std::size_t>(i) % options.urls.size()];
      run.player = i % options.players;
      const std::string body = json{
          {"kind", "daily"},
          {"name", "load" + std::to_string(run.player)},
          {"key",
           key_of(run.player)}}.dump();
      std::string reply;
      run.dealt = Clock::now();
      if (http.request(run.url + "/api/v1/runs", &body, reply) != 201) {
        if (refused_deals++ == 0) std::cerr << "scores_load: a deal was refused: " << reply << "\n";
        continue;
      }
      const auto dealt = json::parse(reply);
      run.id = dealt["run"];
      long expected = -1;
      clock.compare_exchange_strong(expected, dealt["time"].get<long>());
      if (clock != dealt["time"].get<long>()) fail("the day's clock changed (midnight UTC?)");
    }
  });
  if (refused_deals > 0) fail(std::to_string(refused_deals.load()) + " runs not dealt");
  const auto replays = make_replays(options.pemi2, clock);
  long longest = 0;
  std::cout << "replays (blanks):";
  for (const auto& replay : replays) {
    std::cout << " " << replay.end;
    longest = std::max(longest, replay.end);
  }
  std::cout << "\n";
  // The server ranks no game faster than real time: every run must have lived its longest.
  const auto last_dealt =
      std::max_element(runs.begin(), runs.end(), [](const Run& a, const Run& b) {
        return a.dealt < b.dealt;
      })->dealt;
  const auto ready =
      last_dealt +
      std::chrono::seconds(static_cast<long>(std::ceil(static_cast<double>(longest) / 56.42)) - 3);
  while (Clock::now() < ready && !late())
    std::this_thread::sleep_for(std::chrono::milliseconds(200));

  Http counter;
  long before = 0;
  for (const auto& url : options.urls) {
    const long counted = verdicts(counter, url);
    if (counted < 0) fail("cannot read " + url + "/metrics");
    before += counted;
  }
  std::vector<std::pair<double, double>> cpu_before;
  for (const int pid : options.pids) cpu_before.push_back(cpu_seconds(pid));

  std::atomic<bool> done{false};
  std::atomic<long> accepted{0};
  std::mutex figures;
  std::vector<double> read_ms;
  std::map<int, long> largest_check_kib;  // by server
  std::thread watcher([&] {
    while (!done) {
      for (const int pid : options.pids) {
        const auto [kib, count] = children_rss(pid);
        std::lock_guard hold(figures);
        largest_check_kib[pid] = std::max(largest_check_kib[pid], kib);
        (void)count;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  std::vector<std::thread> readers;
  for (int r = 0; r < options.readers; ++r) {
    readers.emplace_back([&, r] {
      Http http;
      std::string reply;
      const auto every = std::chrono::duration_cast<Clock::duration>(
          std::chrono::duration<double>(static_cast<double>(options.readers) / options.reads));
      auto due = Clock::now();
      for (int n = 0; !done; ++n) {
        due += every;
        std::this_thread::sleep_until(due);
        const auto& url = options.urls[static_cast<std::size_t>(n + r) % options.urls.size()];
        const auto asked = Clock::now();
        const long status = http.request(
            url + (n % 2 ? "/api/v1/tables/latest?limit=20" : "/api/v1/tables/all?limit=20"),
            nullptr, reply);
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - asked).count();
        if (status == 200) {
          std::lock_guard hold(figures);
          read_ms.push_back(ms);
        }
      }
    });
  }

  const auto submitting = Clock::now();
  next = 0;
  std::map<long, long> statuses;
  each_client([&] {
    Http http;
    std::map<long, long> mine;
    for (int i = next++; i < options.games && !late(); i = next++) {
      const Run& run = runs[static_cast<std::size_t>(i)];
      const std::string body =
          json{{"name", "load" + std::to_string(run.player)},
               {"key", key_of(run.player)},
               {"replay", replays[static_cast<std::size_t>(i) % replays.size()].text}}
              .dump();
      std::string reply;
      const long status = http.request(run.url + "/api/v1/runs/" + run.id + "/games", &body, reply);
      ++mine[status];
      if (status == 202) ++accepted;
    }
    std::lock_guard hold(figures);
    for (const auto& [status, count] : mine) statuses[status] += count;
  });
  const auto submitted = Clock::now();
  long judged = 0;
  while (!late()) {
    judged = -before;
    for (const auto& url : options.urls) judged += std::max(0L, verdicts(counter, url));
    if (judged >= accepted) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  const auto finished = Clock::now();
  done = true;
  for (auto& reader : readers) reader.join();
  watcher.join();

  const double seconds = std::chrono::duration<double>(finished - submitting).count();
  std::printf("games: %d submitted (", options.games);
  for (const auto& [status, count] : statuses) std::printf(" %ld: %ld", status, count);
  std::printf(" ), %ld judged%s\n", judged, late() ? " (stopped at --timeout)" : "");
  std::printf("submitting took %.1f s; all judged %.1f s after the first: %.1f games/s\n",
              std::chrono::duration<double>(submitted - submitting).count(), seconds,
              static_cast<double>(judged) / seconds);
  std::printf("table reads while verifying: %zu, p50 %.1f ms, p99 %.1f ms\n", read_ms.size(),
              percentile(read_ms, 0.5), percentile(read_ms, 0.99));
  for (std::size_t i = 0; i < options.pids.size(); ++i) {
    const int pid = options.pids[i];
    const auto [own, children] = cpu_seconds(pid);
    const double own_cpu = own - cpu_before[i].first, checks_cpu = children - cpu_before[i].second;
    std::printf(
        "server %d: RSS %ld KiB now, %ld KiB at most; largest check seen %ld KiB; CPU %.1f s "
        "itself, %.1f s in its checks (%.3f s a game)\n",
        pid, status_kib(pid, "VmRSS"), status_kib(pid, "VmHWM"), largest_check_kib[pid], own_cpu,
        checks_cpu, judged > 0 ? (own_cpu + checks_cpu) / static_cast<double>(judged) : 0.0);
  }
  curl_global_cleanup();
  return judged >= accepted && accepted == options.games ? 0 : 1;
}
