// The host's installed file: a read of its name that the current directory cannot answer
// reads the installed copy where it lies; the directory's own file always wins, and nothing
// written ever goes there.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dos/dos_host_hooks.h"
#include "dos/dos_services.h"
#include "support/scratch_directory.h"

namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The game's folder is the scratch directory; the installed picture lies in a folder of its
// own beside it, as /usr/share/games/pemi2 lies beside the player's folder.
class DosInstalledFile : public ::testing::Test {
 protected:
  DosInstalledFile() {
    fs::create_directory(installed_folder_);
    fs::create_directory("game");
    fs::current_path("game");
    std::ofstream(installed_) << "installed";
  }
  ~DosInstalledFile() override { dos_set_installed_file(nullptr, {}); }

  ScratchDirectory scratch_;
  const fs::path installed_folder_ = scratch_.path() / "installed";
  const fs::path installed_ = installed_folder_ / "qx2.pi";
};

TEST_F(DosInstalledFile, AReadFindsTheFoldersOwnFileFirstThenTheInstalledOne) {
  struct Case {
    const char* what;
    std::vector<std::string> here;  // files of the game's folder, holding their own names
    bool folder_here;               // a folder named qx2.pi in the game's folder
    bool installed_missing;         // the installed file has gone since it was named
    const char* name;               // what is read
    int error;                      // 0: read
    const char* bytes;
  } const cases[] = {
      {"its own, same case", {"qx2.pi"}, false, false, "qx2.pi", 0, "qx2.pi"},
      {"its own, upper case", {"QX2.PI"}, false, false, "qx2.pi", 0, "QX2.PI"},
      {"its own, mixed case", {"Qx2.Pi"}, false, false, "QX2.PI", 0, "Qx2.Pi"},
      {"none: the installed one", {}, false, false, "qx2.pi", 0, "installed"},
      {"none, asked in upper case", {"PEMI2.DAT"}, false, false, "QX2.PI", 0, "installed"},
      {"none, installed gone", {}, false, true, "qx2.pi", ENOENT, ""},
      {"a folder of that name is no file", {}, true, false, "qx2.pi", EISDIR, ""},
      {"another name", {}, false, false, "qx3.pi", ENOENT, ""},
      {"a path is taken as it is", {}, false, false, "./qx2.pi", ENOENT, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const std::string& name : c.here) std::ofstream(name) << name;
    if (c.folder_here) fs::create_directory("qx2.pi");
    if (c.installed_missing) fs::remove(installed_);
    dos_set_installed_file("qx2.pi", installed_.string());

    std::string bytes = "left over";
    errno = 0;
    EXPECT_EQ(dos_read_file(c.name, 64, DosRead::kWhole, bytes), c.error == 0);
    const int error = errno;
    EXPECT_EQ(c.error == 0 ? 0 : error, c.error);
    EXPECT_EQ(bytes, c.bytes);

    for (const std::string& name : c.here) fs::remove(name);
    fs::remove("qx2.pi");
    std::ofstream(installed_) << "installed";
  }
}

TEST_F(DosInstalledFile, ClearedOrNeverSetAReadOfAMissingFileFails) {
  const std::vector<std::pair<const char*, std::string>> clearings = {
      {nullptr, installed_.string()}, {"qx2.pi", ""}};
  for (const auto& [name, path] : clearings) {
    dos_set_installed_file("qx2.pi", installed_.string());
    dos_set_installed_file(name, path);
    std::string bytes;
    errno = 0;
    EXPECT_FALSE(dos_read_file("qx2.pi", 64, DosRead::kWhole, bytes));
    EXPECT_EQ(errno, ENOENT);
  }
}

// Every way of writing a file of that name writes it in the game's folder, under the name
// as the program spells it, and the installed one stays as it was; a compare-and-replace
// does not judge the installed file either, since the folder holds none to replace.
TEST_F(DosInstalledFile, ASaveOfThatNameLandsInTheFolderNeverInTheInstalledPlace) {
  static int judged;
  judged = 0;
  struct Case {
    const char* what;
    bool (*save)(const char* name);
  } const cases[] = {
      {"replace", [](const char* name) { return dos_replace_file(name, "saved", 5); }},
      {"compare and replace",
       [](const char* name) {
         return dos_replace_file_if(name, "saved", 5, 64, [](const std::string&) {
           ++judged;
           return DosVerdict::kKeep;
         });
       }},
      {"create", [](const char* name) { return dos_create_file(name, "saved", 5); }},
      {"open for writing",
       [](const char* name) {
         std::FILE* file = dos_fopen(name, "wb");
         if (!file) return false;
         const bool written = std::fputs("saved", file) >= 0;
         return std::fclose(file) == 0 && written;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dos_set_installed_file("qx2.pi", installed_.string());
    ASSERT_TRUE(c.save("QX2.PI"));
    EXPECT_EQ(read("QX2.PI"), "saved");
    EXPECT_EQ(read(installed_), "installed");
    EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(installed_folder_), {}),
              std::vector<fs::path>{installed_})
        << "nothing written beside the installed file";
    std::string bytes;
    ASSERT_TRUE(dos_read_file("qx2.pi", 64, DosRead::kWhole, bytes));
    EXPECT_EQ(bytes, "saved") << "the folder's own now wins";
    fs::remove("QX2.PI");
  }
  EXPECT_EQ(judged, 0);
}

}  // namespace
