/*
 * Exercises path resolution against real temporary folders, and the building of file names from
 * data. Lookups fill a process-wide cache of directory listings, so several tests look a name up
 * first, then create it under another spelling and look again. That order matters: without the
 * first lookup there would be no cached listing to go stale.
 */
#include "base/paths.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "base/error.h"
#include "base/files.h"
#include "base/platform.h"
#include "support/runner.h"

namespace tazel {
namespace {

using namespace std::string_literals;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// A path with "/" between its components, as resolve_path gives it (a Windows temporary
// folder is spelled with backslashes).
std::string generic(const std::string& path) { return std::filesystem::path(path).generic_string(); }

TEST(Paths, FindsComponentsWhateverTheirCase) {
  TempDir dir;
  write_file(dir.file("override/riddler.dlg"), "abc");
  std::string root = generic(dir.path().string());
  EXPECT_EQ(root + "/override/riddler.dlg", resolve_path(root + "/OVERRIDE/RIDDLER.DLG"));
  EXPECT_EQ(root + "/override/riddler.dlg", resolve_path(root + "\\Override\\Riddler.dlg"));
  EXPECT_EQ(3, file_size(root + "/Override/RIDDLER.DLG"));
  // Missing components are kept as written.
  EXPECT_EQ(root + "/override/NEW/X.ITM", resolve_path(root + "/OVERRIDE/NEW/X.ITM"));
}

TEST(Paths, ExactSpellingWins) {
  if (file_system_ignores_case()) GTEST_SKIP() << "a folder holds one file of a name in any case";
  TempDir dir;
  write_file(dir.file("chitin.key"), "lower");
  write_file(dir.file("CHITIN.KEY"), "upper");
  EXPECT_EQ("upper", load_file(dir.file("CHITIN.KEY")));
  EXPECT_EQ("lower", load_file(dir.file("chitin.key")));
  // Neither file has this spelling, so the listing decides. Both names share one upper-cased key
  // and add_entry keeps the one that sorts first: 'C' is 67 and 'c' is 99, so CHITIN.KEY wins.
  EXPECT_EQ(dir.file("CHITIN.KEY"), resolve_path(dir.file("Chitin.Key")));
}

TEST(Paths, WritingReplacesTheFileUnderAnotherSpelling) {
  TempDir dir;
  write_file(dir.file("dialog.tlk"), "old");
  auto out = open_for_writing(dir.file("DIALOG.TLK"), WriteMode::Binary);
  out->write("new");
  out->close();
  EXPECT_EQ("new", read_file(dir.file("dialog.tlk")));
  // The single entry shows that the write went to the existing file and left no second one beside
  // it.
  EXPECT_EQ(std::vector<std::string>{"dialog.tlk"}, read_directory(dir.path().string()));
}

TEST(Paths, NewFilesAreSeenThroughTheCache) {
  TempDir dir;
  std::string root = generic(dir.path().string());
  write_file(dir.file("a"), "1");
  EXPECT_EQ(root + "/B.TXT", resolve_path(root + "/B.TXT"));  // caches the listing
  auto out = open_for_writing(root + "/b.txt", WriteMode::Text);
  out->close();
  EXPECT_EQ(root + "/b.txt", resolve_path(root + "/B.TXT"));
}

TEST(Paths, ResourceNamesFromDataStayInsideTheirFolder) {
  EXPECT_EQ("out/AB.DLG", join_resource_name("out", "AB", "DLG"));
  EXPECT_EQ("./X-Y_1 ~.ITM", join_resource_name(".", "X-Y_1 ~", "ITM"));
  // Each name is paired with the text the message shows, escaped and with its extension. The s
  // suffix keeps the bytes after the NUL, where a plain literal would end.
  const std::pair<std::string, std::string> refused[] = {
      {"../../../evil", "../../../evil.DLG"},
      {"Z\\..\\..\\", "Z\\..\\..\\.DLG"},
      {"C:X", "C:X.DLG"},
      {"AB\0CD"s, "AB\\x00CD.DLG"},
      {"A\tB", "A\\x09B.DLG"},
      {"\xFF", "\\xFF.DLG"},
      {"", ".DLG"},
      {".", "..DLG"},
      {"..", "...DLG"},
  };
  for (const auto& [name, shown] : refused) {
    try {
      join_resource_name("out", name, "DLG");
      ADD_FAILURE() << shown;
    } catch (const Failure& e) {
      EXPECT_EQ("resource name [" + shown + "] is not a plain file name", e.message());
    }
  }
  // The extension is held to the same rule as the name.
  EXPECT_THROW(join_resource_name("out", "A", "D/G"), Failure);
}

TEST(Paths, EverySpellingOfADirectorySharesItsListing) {
  TempDir dir;
  testing::ScopedCwd cwd(dir.path());
  // Relative spellings are cached too, and they mean other folders once the working folder
  // changes.
  forget_directory_listings();
  write_file(dir.file("override/a"), "1");
  EXPECT_EQ("./override/B.TXT", resolve_path("./override/B.TXT"));  // caches the listing
  auto out = open_for_writing("Override\\b.txt", WriteMode::Binary);
  out->close();
  EXPECT_EQ("./override/b.txt", resolve_path("./override/B.TXT"));
  // The absolute spelling has the same canonical path as "./override", so it reaches the same
  // listing.
  EXPECT_EQ(generic(dir.file("override/b.txt")), resolve_path(dir.file("OVERRIDE/B.TXT")));
  // Drops the relative entries again, before later tests run in another folder.
  forget_directory_listings();
}

}  // namespace
}  // namespace tazel
