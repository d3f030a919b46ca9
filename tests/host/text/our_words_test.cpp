// Our own words in the player's language: the catalogue msgfmt makes is read whatever its
// byte order, and a damaged one is refused; texts with no translation stay English; blanks
// are filled in the translation's order; the language is chosen as the system would.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

#include "support/headless_run.h"
#include "text/language_choice.h"
#include "text/message_catalogue.h"
#include "text/words.h"

namespace {

// A catalogue as msgfmt lays one out: a header, the originals' table, the translations',
// then the strings, each ending in NUL.
std::vector<unsigned char> catalogue(const std::vector<std::pair<std::string, std::string>>& pairs,
                                     bool big_endian) {
  std::vector<unsigned char> bytes;
  // Appends four bytes in the byte order asked for. 28, which is 0x1c, becomes 00 00 00 1c in
  // big-endian order and 1c 00 00 00 in little-endian order.
  auto word = [&](std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
      const int shift = big_endian ? 24 - 8 * i : 8 * i;
      bytes.push_back(static_cast<unsigned char>(value >> shift));
    }
  };
  const auto count = static_cast<std::uint32_t>(pairs.size());
  // The header is seven words of four bytes, so the first table starts at 28. Each table has eight
  // bytes per pair: with three pairs the translations' table is at 28 + 24 = 52 and the strings
  // start at 76.
  const std::uint32_t originals = 28, translations = originals + 8 * count;
  std::uint32_t at = translations + 8 * count;
  std::vector<std::uint32_t> places;
  // Works out where each string will lie before any is written, since the tables come first in the
  // file. With kPairs the empty original is at 76, its 40-byte translation at 77, and "Paused" at
  // 77 + 41 = 118.
  for (const auto& [original, translation] : pairs) {
    places.push_back(at);
    at += static_cast<std::uint32_t>(original.size() + 1);
    places.push_back(at);
    at += static_cast<std::uint32_t>(translation.size() + 1);
  }
  // The order is fixed by the format: magic number, revision, number of strings, the places of the
  // two tables, and last the size and place of a hash table, zero here because there is none.
  for (std::uint32_t value : {0x950412deu, 0u, count, originals, translations, 0u, 0u}) {
    word(value);
  }
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    // The length leaves out the closing NUL, though the places count it.
    word(static_cast<std::uint32_t>(pairs[i].first.size()));
    // Even entries of places are originals, odd ones translations.
    word(places[2 * i]);
  }
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    word(static_cast<std::uint32_t>(pairs[i].second.size()));
    word(places[2 * i + 1]);
  }
  // Has to follow the same order as the pass that filled places, original then translation for
  // each pair, or the tables would point at the wrong text.
  for (const auto& [original, translation] : pairs) {
    for (const std::string* text : {&original, &translation}) {
      bytes.insert(bytes.end(), text->begin(), text->end());
      bytes.push_back(0);
    }
  }
  return bytes;
}

// The originals are in byte order, as the format wants: the empty one, then "P" before "o". The
// plural original has a NUL inside, so its length is given, 8 + 1 + 8 = 17; without it the string
// would end after "one file".
const std::vector<std::pair<std::string, std::string>> kPairs = {
    {"", "Content-Type: text/plain; charset=UTF-8\n"},
    {"Paused", "一時停止中"},
    {std::string("one file\0%1 files", 17), std::string("%1個のファイル", 19)},
};

TEST(MessageCatalogue, ReadsEitherByteOrder) {
  for (const bool big_endian : {false, true}) {
    const auto bytes = catalogue(kPairs, big_endian);
    std::string why;
    const auto read = host::MessageCatalogue::read(bytes.data(), bytes.size(), why);
    ASSERT_TRUE(read) << why;
    // Stops the test on a null result, which the next line would otherwise follow.
    ASSERT_NE(read->find("Paused"), nullptr);
    EXPECT_EQ(*read->find("Paused"), "一時停止中");
    EXPECT_EQ(read->find(""), nullptr) << "the header is no translation";
    // Of the three pairs put in, only "Paused" counts.
    EXPECT_EQ(read->size(), 1u) << "plural forms are not looked up";
  }
}

TEST(MessageCatalogue, RefusesWhatIsNoCatalogue) {
  const auto whole = catalogue(kPairs, false);
  struct Case {
    const char* what;
    std::vector<unsigned char> bytes;
  };
  // The cut at 10 bytes falls inside the third word of the header. The cut of 3 bytes at the end
  // leaves the header and tables whole, but the last string then runs past the end of the data.
  std::vector<Case> cases = {
      {"empty", {}},
      {"a wrong magic number", whole},
      {"cut inside the header", {whole.begin(), whole.begin() + 10}},
      {"cut inside its strings", {whole.begin(), whole.end() - 3}},
  };
  // Turns the first byte from de into 21, so the magic number is wrong in both byte orders.
  cases[1].bytes[0] ^= 0xff;
  for (const Case& each : cases) {
    std::string why;
    EXPECT_FALSE(host::MessageCatalogue::read(each.bytes.data(), each.bytes.size(), why))
        << each.what;
    // A refusal must also say why.
    EXPECT_FALSE(why.empty()) << each.what;
  }
}

TEST(OurWords, SpeakTheLanguageInUse) {
  const char* english = "Replay: %1 in round %2, played %3";
  // Relies on English being in use when the test begins.
  EXPECT_EQ(host::tr(english, {"245", "1", "2027-01-04"}),
            "Replay: 245 in round 1, played 2027-01-04");
  // The choice holds for the whole process, not for one call, so every tr after this line is
  // affected.
  host::use_language(host::Language::japanese);
  // The built-in catalogue, made of po/ja.po; the blanks in the translation's own order.
  EXPECT_EQ(host::tr(english, {"245", "1", "2027-01-04"}),
            "リプレイ：ラウンド1で245点（2027-01-04のプレイ）");
  // A text missing from the catalogue comes back unchanged, not empty.
  EXPECT_STREQ(host::tr("a text nobody translated"), "a text nobody translated");
  // Puts English back, so that tests running later in the same process do not meet Japanese.
  host::use_language(host::Language::english);
  EXPECT_STREQ(host::tr(english), english);
}

TEST(OurWords, FillBlanks) {
  struct Case {
    const char* text;
    const char* filled;
  } cases[] = {
      {"%2 before %1", "two before one"},
      {"100%% of %1", "100% of one"},
      {"%3 has no value", "%3 has no value"},
      {"a lone % at the end %", "a lone % at the end %"},
      {"%1%1", "oneone"},
  };
  // The two values are the same for all cases. "%%" gives a single percent sign, "%1" may be used
  // twice, and "%3", for which there is no value, stays as written.
  for (const Case& each : cases) {
    EXPECT_EQ(host::fill_blanks(each.text, {"one", "two"}), each.filled) << each.text;
  }
}

TEST(LanguageChoice, AsTheSystemChooses) {
  struct Case {
    const char* what;
    // Filled by position in the cases below: the player's setting, LANGUAGE, LC_ALL, LC_MESSAGES,
    // LANG, and last the list of languages the system or page prefers.
    host::LanguageFacts facts;
    host::Language chosen;
  };
  const auto ja = host::Language::japanese, en = host::Language::english;
  // With LANGUAGE "fr:ja:en" French is passed over because we lack it, and Japanese wins although
  // LANG is English. With "de" alone the list gives nothing and the locale decides. The name is
  // compared as a whole language code, so "jam_JM" does not pass for "ja".
  const Case cases[] = {
      {"nothing set", {}, en},
      {"LANG", {"", "", "", "", "ja_JP.UTF-8", {}}, ja},
      {"LC_MESSAGES over LANG", {"", "", "", "en_US.UTF-8", "ja_JP.UTF-8", {}}, en},
      {"LC_ALL over LC_MESSAGES", {"", "", "ja_JP.eucJP", "en_GB", "", {}}, ja},
      {"LANGUAGE's list first", {"", "fr:ja:en", "", "", "en_US.UTF-8", {}}, ja},
      {"LANGUAGE not heeded in C", {"", "ja", "C", "", "", {}}, en},
      {"nor in C.UTF-8", {"", "ja", "", "", "C.UTF-8", {}}, en},
      {"a language we lack, then the locale", {"", "de", "", "", "ja_JP", {}}, ja},
      {"jam is no Japanese", {"", "", "", "", "jam_JM", {}}, en},
      {"the setting wins", {"en", "", "", "", "ja_JP.UTF-8", {}}, en},
      {"the setting wins too", {"ja", "", "", "", "en_US.UTF-8", {}}, ja},
      {"auto is the system's", {"auto", "", "", "", "ja_JP.UTF-8", {}}, ja},
      {"Windows' or the page's first", {"", "", "", "", "", {"ja-JP", "en-US"}}, ja},
      {"the first we have", {"", "", "", "", "", {"fr-FR", "en-US", "ja"}}, en},
      {"none we have", {"", "", "", "", "", {"fr-FR", "de"}}, en},
  };
  for (const Case& each : cases) {
    EXPECT_EQ(host::choose_language(each.facts), each.chosen) << each.what;
  }
  EXPECT_TRUE(host::is_language_setting("auto"));
  // "jp" is the country's code; the setting takes the language's, "ja".
  EXPECT_FALSE(host::is_language_setting("jp"));
}

}  // namespace

namespace {

// The program as a player whose system speaks Japanese meets it: --help and a mistyped
// option in Japanese under a Japanese locale or a setting that asks for it, English otherwise,
// and never a control byte on standard error whatever the language.
TEST(OurWords, TheProgramSpeaksThePlayersLanguage) {
  struct Case {
    const char* what;
    std::vector<std::string> environment;
    const char* setting;  // pemi2.conf's language line, or null for no file
    bool japanese;
  };
  const Case cases[] = {
      {"a Japanese locale", {"LANG=ja_JP.UTF-8"}, nullptr, true},
      {"the C locale", {"LANG=C"}, nullptr, false},
      {"LANGUAGE first", {"LANG=en_US.UTF-8", "LANGUAGE=ja:en"}, nullptr, true},
      {"LC_ALL over LANG", {"LANG=ja_JP.UTF-8", "LC_ALL=en_GB.UTF-8"}, nullptr, false},
      {"the setting over the locale", {"LANG=C"}, "language = ja", true},
      {"English asked for", {"LANG=ja_JP.UTF-8"}, "language = en", false},
      {"auto is the locale's", {"LANG=ja_JP.UTF-8"}, "language = auto", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    headless::Sandbox sandbox;
    headless::RunOptions options;
    options.environment = c.environment;
    // The test's own locale is no part of the case: what the case does not set is unset.
    for (const std::string name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
      // The "=" is part of the search, so LANGUAGE=ja:en does not count as setting LANG.
      const bool set =
          std::any_of(c.environment.begin(), c.environment.end(),
                      [&](const std::string& v) { return v.rfind(name + "=", 0) == 0; });
      if (!set) options.unset.push_back(name);
    }
    const std::filesystem::path config = sandbox.beside("config");
    // Given even when the case has no settings file, so that the tester's own one is not read
    // instead.
    options.environment.push_back("XDG_CONFIG_HOME=" + config.string());
    if (c.setting) {
      std::filesystem::create_directories(config / "pemi2");
      std::ofstream(config / "pemi2" / "pemi2.conf") << c.setting << "\n";
    }
    const headless::Result help = sandbox.run({"--help"}, options);
    EXPECT_EQ(help.exit_status, 0);
    // Searching backwards from position 0 finds the text only at the very start, so nothing may be
    // printed before the usage line.
    EXPECT_EQ(
        help.out.rfind(c.japanese ? "使い方: pemi2 [オプション]" : "usage: pemi2 [options]", 0), 0u)
        << help.out.substr(0, 80);
    // Both options are unknown, but the whole of standard error is compared below: only the first
    // one is reported, and the run ends there.
    const headless::Result typo = sandbox.run({"--scal=2", "--x\x1b[2J"}, options);
    EXPECT_EQ(typo.exit_status, 2);
    EXPECT_EQ(typo.err, c.japanese ? "pemi2: --scal というオプションはありません。--scale "
                                     "のことですか？（--help をご覧ください）\n"
                                   : "pemi2: unknown option --scal; did you mean --scale? "
                                     "(see --help)\n");
    // Run by itself, because the run above stops at --scal and never comes to speak of this
    // option.
    const headless::Result control = sandbox.run({"--x\x1b[2J"}, options);
    EXPECT_EQ(control.err.find('\x1b'), std::string::npos) << control.err;
    // Shows that the option was reported; an empty standard error would also be free of escape
    // bytes.
    EXPECT_NE(control.err.find(c.japanese ? "オプションはありません" : "unknown option"),
              std::string::npos)
        << control.err;
  }
}

}  // namespace
