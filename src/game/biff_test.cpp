/*
 * Tests the loading of plain BIFF archives and the extraction of their entries. Each test writes
 * bytes from make_biff, often with one header or entry field overwritten, into a TempDir and loads
 * that file. Success is judged by the extracted bytes, failure by the exception and by the text on
 * standard output. Console text is therefore captured around the calls, and a capture has to end
 * before the next one starts.
 */
#include "game/biff.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "base/error.h"
#include "base/files.h"
#include "support/game_builder.h"
#include "support/runner.h"

namespace tazel {
namespace {

using testing::le32;
using testing::make_biff;
using testing::TempDir;
using testing::write_file;

// Captures what a call prints on standard output.
template <typename F>
std::string printed_by(F&& call) {
  ::testing::internal::CaptureStdout();
  // GoogleTest allows one stdout capture at a time, so a throwing call must end its capture before
  // the exception goes on; otherwise the next CaptureStdout would abort the run.
  try {
    call();
  } catch (...) {
    ::testing::internal::GetCapturedStdout();
    throw;
  }
  return ::testing::internal::GetCapturedStdout();
}

TEST(Biff, LoadsTableAndExtractsOnDemand) {
  TempDir dir;
  std::string path = dir.file("a.bif");
  // The explicit length 3 keeps the zero bytes, where a bare literal would end at the first of
  // them.
  write_file(path, make_biff({"first", "", std::string("\0x\0", 3)}));
  BiffArchive archive;
  std::string printed = printed_by([&] { archive = load_biff(path); });
  // 76 is a 20-byte header, three 16-byte entries and 5 + 0 + 3 bytes of data.
  EXPECT_EQ("[" + path + "] 76 bytes, 3 file entries\n", printed);
  EXPECT_EQ("first", extract(archive, 0));
  EXPECT_EQ("", extract(archive, 1));
  EXPECT_EQ(std::string("\0x\0", 3), extract(archive, 2));
}

TEST(Biff, ExtractingOutsideTheTableFails) {
  TempDir dir;
  std::string path = dir.file("a.bif");
  write_file(path, make_biff({"one"}));
  BiffArchive archive;
  printed_by([&] { archive = load_biff(path); });
  std::string printed;
  ::testing::internal::CaptureStdout();
  // EXPECT_THROW swallows the exception, so one capture can span both calls and show that each
  // prints its own line. With one entry, index 1 is the first one past the table.
  EXPECT_THROW(extract(archive, 1), Failure);
  EXPECT_THROW(extract(archive, -1), Failure);
  printed = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ("ERROR: BIFF [" + path + "]: unable to extract file 1\nERROR: BIFF [" + path +
                "]: unable to extract file -1\n",
            printed);
}

// The message with which extracting entry 0 of the archive at `path` fails.
std::string first_extract_failure(const std::string& path) {
  BiffArchive archive;
  printed_by([&] { archive = load_biff(path); });
  try {
    printed_by([&] { extract(archive, 0); });
  } catch (const Failure& e) {
    return e.message();
  }
  // FAIL() returns without a value and would not compile in a function returning a string;
  // ADD_FAILURE records the failure and goes on.
  ADD_FAILURE() << "extracted " << path;
  return "";
}

TEST(Biff, DataPastTheEndFailsToExtract) {
  TempDir dir;
  std::string path = dir.file("a.bif");
  std::string bytes = make_biff({"one"});
  write_file(path, bytes.replace(20 + 8, 4, le32(0x7FFFFFFF)));  // the entry's size
  // The claimed size is also above the limit of 1073741824, yet the short read is what must be
  // reported, since the data runs past the end of the file.
  EXPECT_EQ("read 3 of 2147483647 bytes from [" + path + "]", first_extract_failure(path));
}

// A sparse archive of 1.5 GB, so that claims of more than the size limit lie within the file.
std::string sparse_archive(const TempDir& dir, std::string bytes) {
  // The name is fixed, so a second call with the same directory reuses the path; the table check
  // below relies on that.
  std::string path = dir.file("huge.bif");
  write_file(path, bytes);
  std::filesystem::resize_file(path, k_max_file_size * 3 / 2);
  return path;
}

TEST(Biff, ClaimsAboveTheSizeLimitAreRefusedWithoutBeingRead) {
  TempDir dir;
  std::string bytes = make_biff({"one"});
  std::string path = sparse_archive(dir, bytes.replace(20 + 8, 4, le32(k_max_file_size + 1)));
  EXPECT_EQ("BIFF [" + path + "] file entry 0 has size 1073741825: TOO BIG FOR TAZEL (max 1073741824)",
            first_extract_failure(path));
  // A table of 2^26 + 1 entries is just above the limit as well.
  std::string table = make_biff({}).replace(8, 4, le32((1 << 26) + 1));
  ::testing::internal::CaptureStdout();
  // At 16 bytes an entry the table takes 1073741840 bytes, 16 above the limit but still inside the
  // file.
  EXPECT_THROW(load_biff(sparse_archive(dir, table)), Failure);
  EXPECT_EQ("ERROR: BIFF [" + path + "] cannot be loaded\n",
            ::testing::internal::GetCapturedStdout());
}

TEST(Biff, TableEndingAtTheEndOfTheFileLoads) {
  TempDir dir;
  std::string path = dir.file("a.bif");
  std::string bytes = make_biff({""});  // header and one entry, no data: 36 bytes
  write_file(path, bytes);
  printed_by([&] { load_biff(path); });
  // Dropping the last byte cuts into the only table entry, as the table ends at 20 + 16 = 36.
  write_file(path, bytes.substr(0, 35));
  std::string printed;
  ::testing::internal::CaptureStdout();
  try {
    load_biff(path);
    FAIL();
  } catch (const Failure& e) {
    EXPECT_EQ("read 35 of 36 bytes from [" + path + "]", e.message());
  }
  EXPECT_EQ("ERROR: BIFF [" + path + "] cannot be loaded\n",
            ::testing::internal::GetCapturedStdout());
}

TEST(Biff, BadArchivesFail) {
  std::string good = make_biff({"data"});
  // The entry count starts at byte 8 and the table offset at byte 16. Each case patches a copy, so
  // that `good` stays whole for the next.
  const std::pair<const char*, std::string> cases[] = {
      {"other signature", "BIFFV2  " + good.substr(8)},
      {"too short for a signature", "BIF"},
      {"header cut short", good.substr(0, 12)},
      {"negative count", std::string(good).replace(8, 4, le32(0xFFFFFFFF))},
      {"huge count", std::string(good).replace(8, 4, le32(0x7FFFFFFF))},
      {"table offset past the end", std::string(good).replace(16, 4, le32(0x7FFFFFFF))},
      {"negative table offset", std::string(good).replace(16, 4, le32(0x80000000))},
  };
  for (const auto& [what, bytes] : cases) {
    TempDir dir;
    std::string path = dir.file("bad.bif");
    write_file(path, bytes);
    ::testing::internal::CaptureStdout();
    EXPECT_THROW(load_biff(path), Failure) << what;
    EXPECT_EQ("ERROR: BIFF [" + path + "] cannot be loaded\n",
              ::testing::internal::GetCapturedStdout())
        << what;
  }
  TempDir dir;
  write_file(dir.file("x.bif"), "BIFFV2  ");
  ::testing::internal::CaptureStdout();
  // The file is nothing but eight signature bytes, so this message also shows that the signature
  // is judged before the missing rest of the header.
  try {
    load_biff(dir.file("x.bif"));
    FAIL();
  } catch (const Failure& e) {
    EXPECT_EQ("not a valid BIFF file (wrong sig)", e.message());
  }
  ::testing::internal::GetCapturedStdout();
  ::testing::internal::CaptureStdout();
  EXPECT_THROW(load_biff(dir.file("missing.bif")), SystemError);
  ::testing::internal::GetCapturedStdout();
}

}  // namespace
}  // namespace tazel
