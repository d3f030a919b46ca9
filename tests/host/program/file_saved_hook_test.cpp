// The DOS file service tells the host of each file saved whole, and of nothing else: the
// page carries exactly those to lasting storage, and a file it cannot carry fails the save.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dos/dos_host_hooks.h"
#include "dos/dos_services.h"
#include "support/scratch_directory.h"

namespace {

std::vector<std::string> heard;

bool hear(const char* path) {
  heard.emplace_back(path);
  return true;
}

bool refuse(const char* path) {
  heard.emplace_back(path);
  return false;
}

TEST(FileSavedHook, EachWholeSaveIsToldOnceAndAFailedOneNever) {
  ScratchDirectory scratch;
  std::filesystem::create_directory("FOLDER.DAT");
  std::ofstream("OLD.DAT") << "old";
  struct Case {
    const char* name;
    bool create;  // dos_create_file, else dos_replace_file
    bool saved;
  };
  const Case cases[] = {
      {"NEW.DAT", false, true},      {"OLD.DAT", false, true},
      {"FRESH.DAT", true, true},     {"OLD.DAT", true, false},  // never replaced by a create
      {"FOLDER.DAT", false, false},                             // not a file
      {"NO/SUCH.DAT", false, false},
  };
  heard.clear();
  dos_set_file_saved_hook(hear);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    heard.clear();
    const bool ok = c.create ? dos_create_file(c.name, "1", 1) : dos_replace_file(c.name, "1", 1);
    EXPECT_EQ(ok, c.saved);
    ASSERT_EQ(heard.size(), c.saved ? 1u : 0u);
    if (c.saved) {
      EXPECT_EQ(std::filesystem::path(heard[0]).filename(), c.name);
    }
  }
  dos_set_file_saved_hook(nullptr);
  heard.clear();
  EXPECT_TRUE(dos_replace_file("NEW.DAT", "2", 1));
  EXPECT_TRUE(heard.empty()) << "no hook, nobody told";
}

// The page's storage refusing a file: the program learns that the save failed, as it would
// of a full disk, and says so itself.
TEST(FileSavedHook, AFileTheHostCannotKeepIsAFailedSave) {
  ScratchDirectory scratch;
  std::ofstream("OLD.DAT") << "old";
  dos_set_file_saved_hook(refuse);
  heard.clear();
  EXPECT_FALSE(dos_replace_file("OLD.DAT", "2", 1));
  EXPECT_FALSE(dos_create_file("NEW.DAT", "1", 1));
  dos_set_file_saved_hook(nullptr);
  EXPECT_EQ(heard.size(), 2u) << "each was told";
}

}  // namespace
