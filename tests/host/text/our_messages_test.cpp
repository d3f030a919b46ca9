// Every kind of message of ours a player meets on standard error, as the program gives it:
// in Japanese on a Japanese system, in English where pemi2.conf asks for English, never with
// a control byte. The score server's own words inside them stay its own (English).
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "support/headless_run.h"
#include "support/tool_run.h"
#ifdef PEMI2_SCORES_BINARY
#include "support/score_server.h"
#endif

namespace {

namespace fs = std::filesystem;

// A recorded input script in which a game ends. The cases that need a finished game, one to save
// and one to send, play it.
const fs::path kScript = fs::path(PEMI2_SOURCE_DIR) / "tests/data/replays/random_1.txt";

// A loopback port that refuses every connection: bound, never listening, held while it lives.
class RefusingPort {
 public:
  // The address is zeroed first, so the port asked for is 0 and the system picks a free one. Tests
  // running side by side therefore do not fight over a fixed number.
  RefusingPort() : socket_(socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof at;
    bind(socket_, reinterpret_cast<sockaddr*>(&at), size);
    // bind does not tell which port was picked; only after this call does the address hold it, in
    // network byte order.
    getsockname(socket_, reinterpret_cast<sockaddr*>(&at), &size);
    url_ = "http://127.0.0.1:" + std::to_string(ntohs(at.sin_port));
  }
  // Closing gives the port back, and another program could then listen on it. The object must
  // outlive each run that is given its url.
  ~RefusingPort() { close(socket_); }
  const std::string& url() const { return url_; }

 private:
  int socket_;
  std::string url_;
};

// A sidecar for a replay waiting in the outbox for `server`.
std::string sidecar(const std::string& server, const std::string& run, int game) {
  return "server " + server + "\nrun " + run + "\nkind free\ntime 7\nexpires 2999-01-01T00:00:00Z" +
         "\ngame " + std::to_string(game) + "\n";
}

// One message and the way to provoke it. The loop at the end of the test runs each kind twice,
// once per language, and calls set_up anew each time.
struct Kind {
  const char* what;
  // Puts what the case needs into the game's folder and gives the arguments it runs with.
  std::function<std::vector<std::string>(const headless::Sandbox&, headless::RunOptions&)> set_up;
  // The exit status does not depend on the language.
  int status;
  const char* english;  // a part of the line in each language
  const char* japanese;
};

// Whether `text` holds a byte a terminal would take as a command (a newline ends each line).
bool has_control_byte(const std::string& text) {
  for (const char c : text) {
    // Where char is signed, the bytes of Japanese UTF-8 text are negative and would all count as
    // below 0x20. As unsigned values they are 0x80 and up and pass.
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && c != '\n') || byte == 0x7f) return true;
  }
  return false;
}

TEST(OurMessages, EachKindInThePlayersLanguage) {
  // The set_up functions below hold this by reference and are called only in the loop at the end,
  // so it has to live as long as the whole test.
  const RefusingPort away;
  const std::string script = headless::read_file(kScript);
  std::vector<Kind> kinds = {
      {"an input script's field",
       [](const headless::Sandbox& s, headless::RunOptions&) {
         s.write("in.txt", "time 7\n0 1 1 \x1b[31m\n");
         return std::vector<std::string>{"--input=in.txt"};
       },
       2, "in.txt:2: BUTTONS '\\x1B[31m' is not 0, 1, 2 or 3",
       "in.txt:2: BUTTONS '\\x1B[31m' が 0、1、2、3 のどれでもありません"},
      {"an input script out of order",
       [](const headless::Sandbox& s, headless::RunOptions&) {
         s.write("in.txt", "5 0 0 0\n3 0 0 0\n");
         return std::vector<std::string>{"--input=in.txt"};
       },
       2, "in.txt:2: vblank 3 is before the previous line's 5",
       "in.txt:2: 垂直帰線 3 が前の行の 5 より前です"},
      {"an input script's clock",
       [](const headless::Sandbox& s, headless::RunOptions&) {
         // 1e9 is a number but not written as plain whole seconds, so it is refused. The expected
         // text stops before the limits the message goes on to give.
         s.write("in.txt", "time 1e9\n");
         return std::vector<std::string>{"--input=in.txt"};
       },
       2, "in.txt:1: expected 'time SECONDS' with whole seconds since 1970 from",
       "in.txt:1: 'time SECONDS' の形で、SECONDS には1970年からの秒数（"},
      {"a replay asked of a run where no game ended",
       [](const headless::Sandbox&, headless::RunOptions&) {
         // One vblank is too short for a game to end. The file name carries a clear-screen
         // sequence, which must come out as text here too.
         return std::vector<std::string>{"--until=1", "--make-replay=game\x1b[2J.pemi2replay"};
       },
       3, "no game ended in this run, so no replay was written to game\\x1B[2J.pemi2replay",
       "この実行では終わったゲームがないので、game\\x1B[2J.pemi2replay "
       "にリプレイを書き出していません"},
      {"a replay saved where a folder is",
       [&](const headless::Sandbox& s, headless::RunOptions&) {
         // Here a game does end, so the run gets as far as writing the replay and meets the folder
         // in its place.
         s.write("in.txt", script);
         fs::create_directory(s.dir() / "out.pemi2replay");
         return std::vector<std::string>{"--input=in.txt", "--make-replay=out.pemi2replay"};
       },
       3,
       "cannot write replay out.pemi2replay: a folder is there, not a regular file, so nothing was "
       "written",
       "リプレイ out.pemi2replay を書き出せません: そこにあるのは通常のファイルではなくフォルダー"
       "なので、何も書き込んでいません"},
      {"an input record that cannot be made",
       [](const headless::Sandbox& s, headless::RunOptions&) {
         // The expected text ends at the colon, so the reason that follows is left unchecked.
         fs::create_directory(s.dir() / "record");
         return std::vector<std::string>{"--until=1", "--record=record"};
       },
       3, "cannot create input record record: ", "入力の記録 record を作れません: "},
      {"a screenshot where a folder is",
       [](const headless::Sandbox& s, headless::RunOptions&) {
         // The run would last until vblank 2, but the picture due at 1 cannot be made and the
         // status becomes 3.
         fs::create_directory(s.dir() / "shot.png");
         return std::vector<std::string>{"--until=2", "--screenshot=1:shot.png"};
       },
       3, "screenshot at vblank 1: cannot create shot.png: ",
       "垂直帰線 1 のスクリーンショット: shot.png を作れません: "},
      {"a replay that is none",

       [](const headless::Sandbox& s, headless::RunOptions&) {
         s.write("not.pemi2replay", "hello\n");
         return std::vector<std::string>{"--verify=not.pemi2replay"};
       },
       1, "not.pemi2replay:1: not a pemi2 replay: it does not start with '#replay format'",
       "not.pemi2replay:1: pemi2 のリプレイではありません（'#replay format' で始まっていません）"},
      {"a ranked run without a name",
       [&](const headless::Sandbox&, headless::RunOptions&) {
         // The server given refuses connections, yet the message is about the name: the name is
         // looked at before the server is called. Were the order turned round, the status would be
         // 1 and the message that of the next case.
         return std::vector<std::string>{"--ranked", "--server=" + away.url()};
       },
       2, "no name to rank the games under: set name = NAME in pemi2.conf or give --name=NAME",
       "ランキングに載せる名前がありません。pemi2.conf に name = NAME と書くか、--name=NAME "
       "を指定してください"},
      {"a score server that cannot be reached",
       [&](const headless::Sandbox&, headless::RunOptions&) {
         // The port differs from run to run, so both expected texts stop just before it.
         return std::vector<std::string>{"--ranked", "--server=" + away.url(), "--name=Tester"};
       },
       1, "cannot reach the score server http://127.0.0.1:", "スコアサーバー http://127.0.0.1:"},
      {"a game kept for later",
       [&](const headless::Sandbox& s, headless::RunOptions&) {
         // The outbox must exist before the files go in. A waiting game is a pair with one stem,
         // the replay and its .pemi2send sidecar; the 3 in the sidecar is the game number the
         // message gives.
         fs::create_directories(s.dir() / "replays/outbox");
         s.write("replays/outbox/run-game-3.pemi2replay", "#replay format 1\n");
         s.write("replays/outbox/run-game-3.pemi2send", sidecar(away.url(), "AAAA", 3));
         return std::vector<std::string>{"--until=1", "--server=" + away.url(), "--name=Tester"};
       },
       0, "; game 3 waits in replays/outbox", "。第3ゲームは replays/outbox で送信を待ちます"},
      {"a sidecar that cannot be used",
       [&](const headless::Sandbox& s, headless::RunOptions&) {
         fs::create_directories(s.dir() / "replays/outbox");
         // The stem itself is a control sequence, so the message has to escape a name found in the
         // folder, not only one typed by the player. What makes the sidecar unusable is its run,
         // "../x".
         s.write("replays/outbox/\x1b[2J.pemi2replay", "#replay format 1\n");
         s.write("replays/outbox/\x1b[2J.pemi2send", sidecar(away.url(), "../x", 1));
         return std::vector<std::string>{"--until=1", "--server=" + away.url(), "--name=Tester"};
       },
       0, "\\x1B[2J.pemi2send line 2: no run this program can use; it waits in the outbox",
       "\\x1B[2J.pemi2send の2行目: この run の値はこのプログラムでは使えません。送信待ちのまま"
       "残します"},
      {"no display for the window",
       [](const headless::Sandbox&, headless::RunOptions& options) {
         options.window = true;
         options.own_folder = true;
         // With any of these left from the tester's own desktop, a window might open after all and
         // the message would never come.
         for (const char* name :
              {"DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR", "SDL_VIDEODRIVER"})
           options.unset.push_back(name);
         return std::vector<std::string>{"--time=0"};
       },
       1, "no window can be made: no X11 or Wayland display can be reached (try --headless)",
       "ウィンドウを作れません。X11 のディスプレイにも Wayland のディスプレイにもつながりません"
       "（--headless をお試しください）"},
  };
#ifdef PEMI2_SCORES_BINARY
  // Started once and shared by the kinds added below, which hold it by reference. Runs dealt in
  // one case are still in its database in the next.
  const scores_test::ScoreServer server;
  kinds.push_back({"a run dealt",
                   [&](const headless::Sandbox& s, headless::RunOptions&) {
                     // A name of its own: each sandbox's player has a key of its own.
                     const std::string name = s.beside("").parent_path().filename().string();
                     return std::vector<std::string>{"--ranked", "--server=" + server.url(),
                                                     "--name=" + name, "--until=1"};
                   },
                   0, ": its games are sent as they end",
                   "のランクつきのランです。ゲームは終わるたびに送られます"});
  kinds.push_back(
      {"a game sent",
       [&](const headless::Sandbox& s, headless::RunOptions& options) {
         // The name is worked out once and used for both runs: the game is played under it and
         // later sent under it.
         const std::string name = s.beside("").parent_path().filename().string();
         s.write("in.txt", script);
         // Played at once, the game waits in the outbox: the server takes it only once its
         // run's real time has passed, which the test then lets pass.
         const headless::Result played = s.run(
             {"--ranked", "--server=" + server.url(), "--name=" + name, "--input=in.txt"}, options);
         // EXPECT and not ASSERT: an ASSERT returns without a value, which does not compile in a
         // function that returns the arguments.
         EXPECT_EQ(played.exit_status, 0) << played.err;
         // Moves the dealing of the runs back instead of waiting. There is no WHERE, so runs dealt
         // to earlier cases move as well.
         server.sql("UPDATE runs SET dealt_at = dealt_at - 3600;");
         // This run plays no script; one vblank is enough, since what is tested is the sending of
         // the game already in the outbox.
         return std::vector<std::string>{"--until=1", "--server=" + server.url(), "--name=" + name};
       },
       0, "pemi2: game 1 sent\npemi2: game 1: ",

       "pemi2: 第1ゲームを送信しました\npemi2: 第1ゲーム: "});

  kinds.push_back({"a run the server refuses",
                   [&](const headless::Sandbox&, headless::RunOptions&) {
                     // Forty letters are more than the server takes. Its reason is in English in
                     // both expected texts; only our words before it are translated.
                     return std::vector<std::string>{"--daily", "--server=" + server.url(),
                                                     "--name=" + std::string(40, 'x')};
                   },
                   1, "pemi2: no run: the name is longer than",
                   "pemi2: ランを受け取れません: the name is longer than"});
#endif
  for (const Kind& kind : kinds) {
    for (const bool japanese : {true, false}) {
      SCOPED_TRACE(std::string(kind.what) + (japanese ? ", in Japanese" : ", in English"));
      // New for each language, so the Japanese pass leaves no record, folder or waiting game for
      // the English one to trip over.
      const headless::Sandbox sandbox;
      headless::RunOptions options;
      options.timeout_seconds = 240;
      // A Japanese system either way; English only where the player's settings ask for it.
      const fs::path config = sandbox.beside("config");
      // Pointing XDG_CONFIG_HOME at the case's own folder also keeps the tester's own pemi2.conf
      // out of the run.
      options.environment = {"LANG=ja_JP.UTF-8", "XDG_CONFIG_HOME=" + config.string()};
      fs::create_directories(config / "pemi2");
      // The file is written and closed at the end of this statement, before any run reads it. For
      // Japanese it stays empty, so the language can come only from LANG.
      std::ofstream(config / "pemi2/pemi2.conf") << (japanese ? "" : "language = en\n");
      // Must come after the settings and the environment are ready, since one kind already runs
      // the program in its set_up, and before the run below, since set_up may change the options.
      const std::vector<std::string> args = kind.set_up(sandbox, options);
      const headless::Result r = sandbox.run(args, options);
      // A run cut off by the time limit has no meaningful status or message, so the remaining
      // checks are skipped.
      ASSERT_FALSE(r.timed_out) << r.err;
      EXPECT_EQ(r.exit_status, kind.status) << r.err;
      EXPECT_NE(r.err.find(japanese ? kind.japanese : kind.english), std::string::npos) << r.err;
      EXPECT_FALSE(has_control_byte(r.err)) << r.err;
    }
  }
}

// pemi2-pi, which keeps no settings, in the language of the system it runs on.
TEST(OurMessages, ThePiToolSpeaksTheSystemsLanguage) {
  // A file sure to be there and sure not to be a PNG, for the encode case that must get past
  // opening its input.
  const std::string readme = PEMI2_SOURCE_DIR "/README.md";
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* english;  // a part of what it says, on either output
    const char* japanese;
  };
  // Status 2 goes with a command line that is wrong, 1 with a file that cannot be used. The a.png
  // and b.pi of the last two cases need not exist: their options are refused first.
  const Case cases[] = {
      {{"--help"},
       0,
       "usage: pemi2-pi COMMAND ARGUMENTS\n",
       "使い方: pemi2-pi COMMAND ARGUMENTS\n"},
      {{},
       2,
       "pemi2-pi: no command given\nusage: pemi2-pi COMMAND",
       "pemi2-pi: コマンドが指定されていません\n使い方: pemi2-pi COMMAND"},
      {{"\x1b[2Jdraw"},
       2,
       "pemi2-pi: unknown command \"\\x1B[2Jdraw\"",
       "pemi2-pi: \"\\x1B[2Jdraw\" というコマンドはありません"},
      {{"info"},
       2,
       "pemi2-pi info: no file given\nusage: pemi2-pi info FILE.pi\n",
       "pemi2-pi info: ファイルが指定されていません\n使い方: pemi2-pi info FILE.pi\n"},
      {{"info", "/nonexistent/a.pi"},
       1,
       "pemi2-pi info: cannot open /nonexistent/a.pi: ",
       "pemi2-pi info: /nonexistent/a.pi を開けません: "},
      {{"encode", readme, "/nonexistent/b.pi"},
       1,
       "README.md is not a PNG file",
       "README.md は PNG ファイルではありません"},
      {{"encode", "a.png", "b.pi", "--saver=toolong"},
       2,
       "--saver: expected 1 to 4 characters, got \"toolong\"",
       "--saver: 1 から 4 文字で指定してください（\"toolong\" は使えません）"},
      {{"encode", "a.png", "b.pi", "--comment=\xF0\x9F\x98\x80"},
       2,
       "has no Shift-JIS form",
       "は Shift-JIS で表せません"},
  };
  for (const Case& c : cases) {
    for (const bool japanese : {true, false}) {
      SCOPED_TRACE(c.english);
      // The tool is started through env: each -u takes away a variable that would outweigh LANG,
      // then LANG is set, and the first word after that is the program to run.
      std::vector<std::string> args = {"-u",
                                       "LANGUAGE",
                                       "-u",
                                       "LC_ALL",
                                       "-u",
                                       "LC_MESSAGES",
                                       japanese ? "LANG=ja_JP.UTF-8" : "LANG=en_US.UTF-8",
                                       PEMI2_PI_TOOL};
      // Behind the tool's path env no longer reads options, so even --help reaches the tool.
      args.insert(args.end(), c.args.begin(), c.args.end());
      const tool_run::Output r = tool_run::run("/usr/bin/env", args);
      EXPECT_EQ(r.status, c.status) << r.err;
      // Help goes to standard output and complaints to standard error; joining the two lets one
      // check serve all cases.
      EXPECT_NE((r.out + r.err).find(japanese ? c.japanese : c.english), std::string::npos)
          << r.out << r.err;
      EXPECT_FALSE(has_control_byte(r.err)) << r.err;
    }
  }
}

}  // namespace
