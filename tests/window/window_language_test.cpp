// The window as a player whose system speaks Japanese meets it: the card over the first frame
// and the pause note in Japanese, in the machine's own glyphs; in English under any other
// locale, and so are pemi2.conf's problems. The game's own texts are the game's in either (the
// frame log is the same).

#include <fstream>

#include "support/window_fixture.h"
#include "text/words.h"

namespace {

class WindowLanguage : public WindowTest {
 protected:
  // A locale of the player's, and nothing else of the test's own.
  static std::vector<std::string> locale(const std::string& lang) {
    return {"LANG=" + lang, "LANGUAGE=", "LC_ALL=", "LC_MESSAGES="};
  }
  // The ink of the card and the pause note in `language`, as the window draws them.
  static std::pair<long, long> notes_in(host::Language language) {
    host::use_language(language);
    const std::pair<long, long> ink{ink_of(host::start_card()), ink_of(host::pause_note())};
    host::use_language(host::Language::english);
    return ink;
  }
};

TEST_F(WindowLanguage, TheCardAndThePauseNoteSpeakTheSystemsLanguage) {
  const auto japanese = notes_in(host::Language::japanese);
  const auto english = notes_in(host::Language::english);
  ASSERT_NE(japanese.first, english.first);
  ASSERT_NE(japanese.second, english.second);
  const std::pair<const char*, std::pair<long, long>> cases[] = {
      {"ja_JP.UTF-8", japanese},
      {"en_US.UTF-8", english},
  };
  sandbox_.write("qx2.pi", headless::read_file(PEMI2_SPLASH_PI));  // the game as installed
  std::vector<headless::Frame> logs[2];
  int at = 0;
  for (const auto& [lang, ink] : cases) {
    SCOPED_TRACE(lang);
    auto run = launch({"--scale=1"}, locale(lang));
    ASSERT_FALSE(run->window().empty());
    EXPECT_TRUE(ink_shows(*run, ink.first)) << "the card";
    if (at == 0) keep_for_docs(*run, "window-japanese-card.png");
    click_to_start(*run);
    ASSERT_TRUE(disc_at_start(*run));
    x({"xdotool", "key", "Escape"});  // the mouse released: paused, and said so
    EXPECT_TRUE(ink_shows(*run, ink.second)) << "the pause note";
    if (at == 0) keep_for_docs(*run, "window-japanese-paused.png");
    logs[at++] = run->frames();
  }
  ASSERT_FALSE(logs[0].empty());
  // The title and the first frame are the game's, whatever the language.
  EXPECT_EQ(logs[0].front().crc, logs[1].front().crc);
  EXPECT_EQ(logs[0].front().text, logs[1].front().text);
}

}  // namespace

namespace {

// pemi2.conf's problems, which only the window reads, in the language that same file or the
// system chooses, and with no control byte on standard error.
TEST_F(WindowLanguage, ASettingsProblemSpeaksThePlayersLanguage) {
  struct Case {
    const char* lang;
    const char* settings;
    const char* said;
  };
  const Case cases[] = {
      {"en_US.UTF-8", "language = ja\nfullscreen = maybe\nsize = huge\n",
       "pemi2.conf の2行目: fullscreen には yes か no を指定してください。この行とほかの 1 "
       "行は読み飛ばします\n"},
      {"ja_JP.UTF-8", "aspect = wide\n",
       "pemi2.conf の1行目: aspect には square か 4:3 "
       "を指定してください。この行は読み飛ばします\n"},
      {"ja_JP.UTF-8", "language = en\n\x1b[2Jcolour = red\n",
       "pemi2.conf line 2: no setting called '\\x1B[2Jcolour'; that line is left out\n"},
  };
  std::filesystem::create_directories(config_home() / "pemi2");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.said);
    std::ofstream(config_home() / "pemi2/pemi2.conf") << c.settings;
    auto run = launch({"--scale=1"}, locale(c.lang));
    ASSERT_FALSE(run->window().empty());
    EXPECT_TRUE(xtest::wait_until([&] {
      return run->standard_error().find(c.said) != std::string::npos;
    })) << run->standard_error();
    EXPECT_EQ(run->standard_error().find('\x1b'), std::string::npos) << run->standard_error();
  }
}

}  // namespace
