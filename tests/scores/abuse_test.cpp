// What a careless or hostile client meets: malformed bodies and requests, too many requests,
// a client too slow to finish, paths that try to leave the page's folder, bad options.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <thread>

#include "client_address.h"
#include "scores_server.h"
#include "support/tool_run.h"

namespace {

using namespace scores_test;
namespace fs = std::filesystem;

// A raw connection to the server, for what libcurl would never send.
class RawClient {
 public:
  // A failed socket() needs no check of its own: connect on descriptor -1 fails too, so
  // connected() turns false and the caller's ASSERT_TRUE reports it.
  explicit RawClient(int port) : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(static_cast<std::uint16_t>(port));
    where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&where), sizeof where) == 0;
  }
  // The object owns its descriptor, so it must not be copied: the copy's destructor would close
  // the same number a second time. Tests that hold clients beyond a scope, or many of them, keep
  // them by unique_ptr, and destroying one is how they hang up on the server.
  ~RawClient() { close(fd_); }
  bool connected() const { return connected_; }
  // Without MSG_NOSIGNAL, a write to a connection the server has already closed would raise
  // SIGPIPE and end the whole test program. The result is dropped for the same reason: being cut
  // off is what some tests wait for, and read_until_closed tells of it.
  void send_text(const std::string& text) const {
    (void)::send(fd_, text.data(), text.size(), MSG_NOSIGNAL);
  }
  // What the server sends until it closes the connection; `closed` false when it had not
  // within `patience`.
  std::string read_until_closed(std::chrono::milliseconds patience, bool& closed) const {
    std::string got;
    const auto deadline = std::chrono::steady_clock::now() + patience;
    // Each call starts afresh, so a caller that reads in a loop has to look at the flag after each
    // call.
    closed = false;
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd ready{fd_, POLLIN, 0};
      // Poll waits in slices of 100 ms so that the deadline is looked at between them; the call
      // can outlast its patience by about one slice. A timeout (0) and an interrupted wait (-1)
      // both just go round again.
      if (poll(&ready, 1, 100) <= 0) continue;
      char buffer[4096];
      const auto n = recv(fd_, buffer, sizeof buffer, 0);
      // Zero is an orderly close and a negative result is taken as one too: a server that closes
      // with unread bytes from the client resets the connection, and recv then fails instead of
      // returning 0.
      if (n <= 0) {
        closed = true;
        break;
      }
      got.append(buffer, static_cast<std::size_t>(n));
    }
    // What arrived is returned even when the patience ran out, so callers can append the pieces of
    // several calls to one answer.
    return got;
  }

 private:
  int fd_;
  bool connected_ = false;
};

TEST(ScoresAbuse, MalformedBodiesAreOneLine400s) {
  Scratch scratch;
  ServerProcess server(scratch.dir());
  const auto key = key_for("gil");
  const struct {
    const char* what;
    std::string body;
    const char* error;
  } bodies[] = {
      {"not JSON", "{nope", "the body is not JSON"},
      {"cut short", "{\"kind\": \"free\"", "the body is not JSON"},
      {"not UTF-8", "{\"kind\": \"free\", \"name\": \"\xff\"}", "the body is not JSON"},
      {"an array", "[]", "not an object"},
      {"no kind", "{}", "no 'kind' field"},
      {"a kind of another type", R"({"kind": 3})", "'kind' is not a string"},
      {"an unknown kind", R"({"kind": "weekly"})", "neither free nor daily"},
      {"no name", R"({"kind": "free", "key": ")" + key + "\"}", "no 'name' field"},
      {"a short key", R"({"kind": "free", "name": "Gil", "key": "abc"})", "the key is not"},
      {"a key with a space",
       R"({"kind": "free", "name": "Gil", "key": ")" + std::string(40, 'a') + " \"}",
       "the key is not"},
  };
  // Each `error` in the table is only a part of the message to look for, so the wording around it
  // may change without breaking the case.
  for (const auto& bad : bodies) {
    SCOPED_TRACE(bad.what);
    const auto reply = server.post("/api/v1/runs", bad.body);
    EXPECT_EQ(reply.status, 400) << reply.body;
    // An answer without the field gives an empty string here, in which the expected text is not
    // found, so the case fails with the body printed.
    const auto error = reply.data().value("error", "");
    EXPECT_NE(error.find(bad.error), std::string::npos) << reply.body;
    EXPECT_EQ(error.find('\n'), std::string::npos);
  }
  EXPECT_EQ(server.get("/api/v1/nothing").status, 404);
  const auto wrong_method = http("DELETE", server.url() + "/api/v1/runs");
  EXPECT_EQ(wrong_method.status, 405);
  // A 405 has to name the methods the path does take, and for the runs that is POST alone.
  EXPECT_EQ(wrong_method.header("allow"), "POST");
  EXPECT_EQ(server.get("/api/v1/games/nosuchgame").status, 404);

  // A request that is not HTTP is refused by the library in one answer.
  RawClient raw(server.port());
  ASSERT_TRUE(raw.connected());
  raw.send_text("GET / HTTP/1.1\r\nthis is no header\r\n\r\n");
  bool closed = false;
  // `closed` is not checked afterwards: a server that answered and kept the connection open would
  // still pass, after the full 30 s.
  const auto answer = raw.read_until_closed(std::chrono::seconds(30), closed);
  // rfind from position 0 can match only at the very start, so this asks whether the answer begins
  // with the status line; an empty answer fails.
  EXPECT_EQ(answer.rfind("HTTP/1.1 400", 0), 0u) << answer;
  // The log tells every request in one line, with nothing a terminal would act on.
  EXPECT_EQ(server.get("/api/v1/%1b]0;owned%07%0a%c2%9b").status, 404);
  const auto log = server.log();
  EXPECT_EQ(log.find('\x1b'), std::string::npos);
  EXPECT_EQ(log.find('\x07'), std::string::npos);
  // logfmt: the escapes' backslashes doubled in the quoted value.
  EXPECT_NE(log.find(R"(method=GET route=other path="/api/v1/\\x1B]0;owned\\x07\\x0A\\u009B" )"
                     R"(status=404)"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("method=POST route=runs path=/api/v1/runs status=400"), std::string::npos)
      << log;
}

// With PostgreSQL the buckets are the database's, which the next server on it reads on.
class ScoresRates : public testing::TestWithParam<std::string> {};

TEST_P(ScoresRates, TooManyRequestsAreToldWhenToComeBack) {
  Scratch scratch;
  TestDatabase database(GetParam());
  {
    ServerProcess server(scratch.dir(), database.args({"--key-rate=3"}));
    const auto key = key_for("hal");
    Reply reply;
    int sent = 0;
    // The break skips the increment, so `sent` counts accepted runs only: with three accepted and
    // the fourth refused it is 3. The bound of 50 leaves room for allowance that comes back while
    // the loop runs.
    for (; sent < 50; ++sent) {
      reply = server.post("/api/v1/runs", json{{"kind", "free"}, {"name", "Hal"}, {"key", key}});
      if (reply.status != 201) break;
    }
    EXPECT_EQ(reply.status, 429) << reply.body;
    EXPECT_GE(sent, 3);
    // stol throws on a missing or non-numeric header, which fails the test as well.
    EXPECT_GE(std::stol(reply.header("retry-after")), 1) << reply.body;
    EXPECT_NE(reply.data().value("error", "").find("too many requests"), std::string::npos);
    // Another key is not held back.
    EXPECT_EQ(deal(server, "Ivy", key_for("ivy"))["kind"], "free");
  }
  // The block above has ended the first server before this one starts on the same folder and
  // database; two at once on one database file are refused, as the last test here checks.
  ServerProcess server(scratch.dir(), database.args({"--address-rate=5"}));
  Reply reply;
  // If no request is refused, `reply` still holds the last 200 and the check for 429 fails.
  for (int sent = 0; sent < 100; ++sent) {
    reply = server.get("/api/v1/info");
    if (reply.status != 200) break;
  }
  EXPECT_EQ(reply.status, 429) << reply.body;
  EXPECT_GE(std::stol(reply.header("retry-after")), 1);
}

// The lambda names each instance after its engine. GoogleTest takes only letters, digits and
// underscores in such a name, so a new value with a dash in it would have to be mapped.
INSTANTIATE_TEST_SUITE_P(Engines, ScoresRates, testing::Values("sqlite", "postgres"),
                         [](const auto& engine) { return engine.param; });

// Behind the proxy it trusts, each client the proxy names has a limit of its own, and the
// header is the proxy's to write: from any other peer, and without the option, it counts for
// nothing.
TEST(ScoresAbuse, BehindATrustedProxyEachClientHasItsOwnLimit) {
  // Returns how many requests got through before the first refusal: 0 means the limit was already
  // used up by earlier calls, 100 that no refusal came.
  const auto until_refused = [](const ServerProcess& server, const std::string& forwarded) {
    for (int sent = 0; sent < 100; ++sent) {
      const Reply reply =
          http("GET", server.url() + "/api/v1/info", "", {"X-Forwarded-For: " + forwarded});
      if (reply.status != 200) return sent;
    }
    return 100;
  };
  Scratch scratch;
  {
    ServerProcess proxied(scratch.dir(), {"--address-rate=5", "--trusted-proxy=127.0.0.1"});
    EXPECT_LT(until_refused(proxied, "203.0.113.7"), 100);
    // Another client, and one whose own header the proxy appended to, still get through.
    EXPECT_GE(until_refused(proxied, "203.0.113.7, 198.51.100.2"), 5);
    // A header that names no address counts as the proxy itself.
    EXPECT_GE(until_refused(proxied, "not an address"), 5);
    // Both unreadable headers fall to the proxy's own limit, which the line before used up, so the
    // very first request is refused.
    EXPECT_EQ(until_refused(proxied, "also not"), 0);
  }
  ServerProcess direct(scratch.dir(), {"--address-rate=5"});
  EXPECT_LT(until_refused(direct, "203.0.113.8"), 100);
  // With no proxy trusted, both headers are ignored and both calls count against 127.0.0.1. The
  // first call used that limit up, so a new forwarded address gains nothing.
  EXPECT_EQ(until_refused(direct, "198.51.100.3"), 0);
}

TEST(ScoresAbuse, AForwardedForHeaderNamesItsLastAddress) {
  const struct {
    const char* header;
    const char* client;
  } cases[] = {
      {"203.0.113.7", "203.0.113.7"},
      {"10.0.0.1, 203.0.113.7", "203.0.113.7"},
      {"  2001:db8:0:0:0:0:0:1 ", "2001:db8::1"},
      {"203.0.113.7, forged", "127.0.0.1"},
      {"", "127.0.0.1"},
      {"203.0.113.7,", "127.0.0.1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(scores::forwarded_client(c.header, "127.0.0.1"), c.client) << c.header;
  }
  EXPECT_FALSE(scores::is_ip_address("localhost"));
  // Different spellings of one address come out as the same string, so one client cannot be
  // counted as several.
  EXPECT_EQ(scores::normal_ip_address("::0:1"), "::1");
}

TEST(ScoresAbuse, ASlowClientIsCutOffAndOthersAreServed) {
  Scratch scratch;
  ServerProcess server(scratch.dir(), {"--client-timeout=1"});
  RawClient slow(server.port());
  ASSERT_TRUE(slow.connected());
  // The head promises 100 bytes and only 4 follow, so the server is left waiting in the middle of
  // a body.
  slow.send_text("POST /api/v1/runs HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n{\"ki");
  RawClient silent(server.port());
  ASSERT_TRUE(silent.connected());
  // Both stalled clients are still held open by the test here, so this shows that they do not keep
  // others from being answered.
  EXPECT_EQ(server.get("/api/v1/info").status, 200);
  bool closed = false;
  slow.read_until_closed(std::chrono::seconds(60), closed);
  EXPECT_TRUE(closed) << "a client that stopped halfway is still connected";
  // The server may have closed this one during the wait for `slow`; the close is still there to be
  // read, and the call then returns at once.
  silent.read_until_closed(std::chrono::seconds(60), closed);
  EXPECT_TRUE(closed) << "a client that never spoke is still connected";
  EXPECT_EQ(server.get("/api/v1/info").status, 200);

  // A client that sends a byte now and then is never idle for long, but has only four times
  // the idle timeout for its whole body.
  RawClient dribbler(server.port());
  ASSERT_TRUE(dribbler.connected());
  dribbler.send_text("POST /api/v1/runs HTTP/1.1\r\nHost: x\r\nContent-Length: 1000\r\n\r\n");
  std::string answer;
  closed = false;
  // One byte about every 200 ms stays well under the idle timeout of 1 s, so only the limit on the
  // whole body, 4 x 1 s, can end this. By then some 20 of the 1000 bytes have been sent.
  for (int sent = 0; sent < 300 && !closed; ++sent) {  // 300 bytes, 60 s at most
    dribbler.send_text(" ");
    answer += dribbler.read_until_closed(std::chrono::milliseconds(200), closed);
  }
  EXPECT_TRUE(closed) << "a client that sends its body a byte at a time is still connected";
  // The connection is dropped without any HTTP answer; the log line is the only account of why.
  EXPECT_EQ(answer, "");
  EXPECT_NE(server.log().find("event=cut_off addr=127.0.0.1 method=POST route=runs "
                              "path=/api/v1/runs reason=\"its body took longer than 4 s\""),
            std::string::npos)
      << server.log();
}

TEST(ScoresAbuse, BodiesBeyondTheServersMemoryForThemAreToldToComeBack) {
  Scratch scratch;
  ServerProcess server(scratch.dir(), {"--body-memory=1"});
  // One client announces 900 KB and sends none of it: the server sets the memory aside.
  auto holder = std::make_unique<RawClient>(server.port());
  holder->send_text("POST /api/v1/runs HTTP/1.1\r\nHost: x\r\nContent-Length: 900000\r\n\r\n{");
  // The 900000 bytes set aside and these 200000 and more come to over 1100000, past a limit of 1
  // whether that means a million bytes or a mebibyte (1048576). Either one alone fits, so the same
  // body is accepted once the holder has gone.
  const auto body = json{{"kind", "free"},
                         {"name", "Ola"},
                         {"key", key_for("ola")},
                         {"padding", std::string(200000, ' ')}}
                        .dump();
  Reply reply;
  // A post that overtakes the holder's head is simply accepted, so it is repeated, with pauses of
  // 100 ms that add up to 60 s at most.
  for (int i = 0; i < 600 && reply.status != 503; ++i) {  // until the holder's head is read
    reply = server.post("/api/v1/runs", body);
    if (reply.status != 503) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(reply.status, 503) << reply.body;
  EXPECT_EQ(reply.header("retry-after"), "5");
  EXPECT_NE(reply.body.find("the server is busy"), std::string::npos);
  // Destroying the client closes its connection, which gives the memory back. The server may
  // notice a little later, hence the second loop.
  holder.reset();
  for (int i = 0; i < 600 && reply.status != 201; ++i) {
    reply = server.post("/api/v1/runs", body);
    if (reply.status != 201) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(reply.status, 201) << reply.body;
}

TEST(ScoresAbuse, OneAddressHoldsAtMost32Connections) {
  Scratch scratch;
  ServerProcess server(scratch.dir());
  std::vector<std::unique_ptr<RawClient>> held;
  for (int i = 0; i < 32; ++i) {
    held.push_back(std::make_unique<RawClient>(server.port()));
    // connect succeeds as soon as the kernel has queued the connection, before the server accepts
    // it. That is why the test goes on to wait for an answer on the last one before it opens
    // another.
    ASSERT_TRUE(held.back()->connected());
  }
  // The server has taken them all once it answers on one of them.
  held.back()->send_text("GET /api/v1/info HTTP/1.1\r\nHost: x\r\n\r\n");
  bool closed = false;
  std::string answer;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // Waits for the blank line after the headers and not for a close, because an HTTP/1.1 connection
  // may stay open after its answer.
  while (answer.find("\r\n\r\n") == std::string::npos && !closed &&
         std::chrono::steady_clock::now() < deadline) {
    answer += held.back()->read_until_closed(std::chrono::milliseconds(100), closed);
  }
  EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer;
  RawClient one_more(server.port());
  // The text read is ignored: whether the server says something first or not, what counts is that
  // it closes the connection.
  one_more.read_until_closed(std::chrono::seconds(60), closed);
  EXPECT_TRUE(closed) << "a 33rd connection from one address is kept";
  held.clear();
  // Those closed, the address is served again (the server may take a moment to see them go).
  Reply reply;
  for (int i = 0; i < 600 && reply.status != 200; ++i) {
    reply = server.get("/api/v1/info");
    if (reply.status != 200) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(reply.status, 200) << reply.body;
}

TEST(ScoresAbuse, TheGamePageIsServedFromItsFolderOnly) {
  Scratch scratch;
  const auto page = scratch.dir() / "page";
  fs::create_directories(page / "sub");
  const auto write = [](const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  };
  write(page / "index.html", "<!DOCTYPE html><title>play</title>");
  write(page / "sub" / "index.html", "sub");
  write(page / "pemi2.js", "1");
  write(page / "pemi2.wasm", "\0asm");
  write(page / "style.css", "b{}");
  write(page / "pemi2.webmanifest", "{}");
  write(page / "icon.png", "png");
  write(page / ".hidden", "hidden");
  write(scratch.dir() / "secret.txt", "secret");
  fs::create_symlink(scratch.dir() / "secret.txt", page / "leak.txt");
  // Opening a FIFO to read blocks until someone opens it to write, so a server that opened it like
  // a plain file would hang instead of answering 404. The .js ending makes sure that it is not
  // refused for its type.
  ASSERT_EQ(mkfifo((page / "fifo.js").c_str(), 0600), 0);
  ServerProcess server(scratch.dir(), {"--page=" + page.string()});

  // A null `type` or `body` means that the row leaves that part of the answer unchecked.
  const struct {
    std::string path;
    long status;
    const char* type;
    const char* body;
  } files[] = {
      {"/play/", 200, "text/html; charset=utf-8", "<!DOCTYPE html><title>play</title>"},
      {"/play/index.html", 200, "text/html; charset=utf-8", nullptr},
      {"/play/sub/", 200, "text/html; charset=utf-8", "sub"},
      {"/play/pemi2.js", 200, "text/javascript; charset=utf-8", "1"},
      {"/play/pemi2.wasm", 200, "application/wasm", nullptr},
      {"/play/style.css", 200, "text/css; charset=utf-8", "b{}"},
      {"/play/pemi2.webmanifest", 200, "application/manifest+json", "{}"},
      {"/play/icon.png", 200, "image/png", "png"},
      {"/play/../secret.txt", 404, nullptr, nullptr},
      {"/play/%2e%2e/secret.txt", 404, nullptr, nullptr},
      {"/play/sub/../../secret.txt", 404, nullptr, nullptr},
      {"/play/leak.txt", 404, nullptr, nullptr},
      {"/play/.hidden", 404, nullptr, nullptr},
      {"/play/fifo.js", 404, nullptr, nullptr},
      {"/play/sub", 404, nullptr, nullptr},
      {"/play/missing.js", 404, nullptr, nullptr},
  };
  for (const auto& file : files) {
    SCOPED_TRACE(file.path);
    const auto reply = server.get(file.path);
    EXPECT_EQ(reply.status, file.status) << reply.body;
    if (file.type) {
      EXPECT_EQ(reply.header("content-type"), file.type);
    }
    if (file.body) {
      EXPECT_EQ(reply.body, file.body);
    }
    // Checked for the 404s too, so an error page that repeated the path asked for, such as
    // /play/../secret.txt, would fail as well.
    EXPECT_EQ(reply.body.find("secret"), std::string::npos);
  }
  // The page's relative links resolve inside /play/ only when the address ends in the slash, hence
  // the redirect, and the query has to survive it. Only the top folder gets one: /play/sub above
  // is a 404.
  for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
           {"/play", "/play/"}, {"/play?watch=AbC-_9", "/play/?watch=AbC-_9"}}) {
    const auto reply = server.get(from);
    EXPECT_EQ(reply.status, 301) << from;
    EXPECT_EQ(reply.header("location"), to) << from;
  }
}

TEST(ScoresAbuse, BadOptionsAndUnusableDatabasesAreOneLine) {
  Scratch scratch;
  const std::string db = "--db=" + (scratch.dir() / "scores.db").string();
  // This file can be opened but holds no database, so it meets another message than the path whose
  // folders do not exist.
  std::ofstream(scratch.dir() / "junk.db") << std::string(4096, 'j');
  // Status 2 is for a command line that is refused as written, 1 for well-formed options that name
  // something the server cannot use.
  const struct {
    std::vector<std::string> args;
    int status;
    const char* says;
  } runs[] = {
      {{"--bogus"}, 2, "unknown option '--bogus'"},
      {{"--workers=257", db}, 2, "--workers cannot be '257'"},
      {{"work", "--workers=0", db}, 2, "--workers cannot be '0'"},
      {{"work", "--listen=127.0.0.1:0", db}, 2, "work: --listen is the server's, not a worker's"},
      {{"--lease-seconds=1", db}, 2, "--lease-seconds cannot be '1'"},
      {{"--listen=127.0.0.1", db}, 2, "--listen cannot be"},
      {{"--listen=127.0.0.1:70000", db}, 2, "--listen cannot be"},
      {{"--db=" + (scratch.dir() / "no" / "such" / "x.db").string(), "--listen=127.0.0.1:0"},
       1,
       "cannot open"},
      {{"--db=" + (scratch.dir() / "junk.db").string(), "--listen=127.0.0.1:0"},
       1,
       "not a database"},
      {{"--page=" + (scratch.dir() / "nothing").string(), db, "--listen=127.0.0.1:0"},
       1,
       "--page names no folder"},
  };
  for (const auto& run : runs) {
    const auto out = tool_run::run(PEMI2_SCORES_BINARY, run.args);
    SCOPED_TRACE(run.args.front());
    EXPECT_EQ(out.status, run.status) << out.err;
    EXPECT_NE(out.err.find(run.says), std::string::npos) << out.err;
    // Exactly one newline means one whole line: neither a usage text after the message nor a line
    // left unfinished.
    EXPECT_EQ(std::count(out.err.begin(), out.err.end(), '\n'), 1) << out.err;
    EXPECT_EQ(out.out, "");
  }
  // Without --db the database goes into the state folder, made private to the user.
  const auto state = scratch.dir() / "state";
  // env sets XDG_STATE_HOME for this one process and leaves the test's own environment alone. The
  // missing page folder makes the server end with status 1 instead of serving, and the state
  // folder has to exist by then all the same.
  const auto defaulted = tool_run::run(
      "/usr/bin/env", {"XDG_STATE_HOME=" + state.string(), PEMI2_SCORES_BINARY,
                       "--listen=127.0.0.1:0", "--page=" + (scratch.dir() / "nothing").string()});
  EXPECT_EQ(defaulted.status, 1) << defaulted.err;
  ASSERT_TRUE(fs::is_directory(state / "pemi2-scores"));
  struct stat folder {};
  ASSERT_EQ(stat((state / "pemi2-scores").c_str(), &folder), 0);
  // The mask drops the file type bits, leaving the permissions: everything for the owner, nothing
  // for group and others.
  EXPECT_EQ(folder.st_mode & 0777, 0700u);

  // One server to a database.
  ServerProcess first(scratch.dir());
  // `db` is the file that `first` is serving from the scratch folder, so this start must fail
  // while the first server runs on.
  const auto second = tool_run::run(PEMI2_SCORES_BINARY, {db, "--listen=127.0.0.1:0"});
  EXPECT_EQ(second.status, 1);
  EXPECT_NE(second.err.find("another pemi2-scores serves the database"), std::string::npos)
      << second.err;
  const auto help = tool_run::run(PEMI2_SCORES_BINARY, {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--listen=ADDR:PORT"), std::string::npos);
  // The first server is still there to be stopped and ends with status 0, so the refused start did
  // it no harm.
  EXPECT_EQ(first.stop(), 0);
}

}  // namespace
