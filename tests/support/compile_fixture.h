// A small game for end-to-end tests of the D compiler, and a fixture that compiles .D files
// against it and reads back what the emitter writes for the dialogues it saved.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/game_builder.h"
#include "support/runner.h"

namespace tazel::testing {

inline constexpr std::uint16_t k_dlg_type = 1011;

// A game dialogue of `count` states; state i says strref i and has one transition to EXIT.
TestDlg plain_dlg(int count);

// Strings 0-3 ("Hello", "Bye", "Reused", "Sounded" with sound SND); FOO (3 plain states)
// in the archive.
TestGame small_game();

// Writes `game` into `dir`, and BAR (1 plain state) into its override directory.
void write_game(const TempDir& dir, const TestGame& game = small_game());

// The D text the emitter writes for out/NAME.DLG, without comments, into d/.
std::string emitted(const TempDir& dir, const std::string& name);

// A game as small_game() with empty out/ and d/ directories.
class CompileTest : public ::testing::Test {
 protected:
  void SetUp() override;
  // Compiles the files into out/, with `more` arguments after them.
  RunResult compile(const std::vector<std::string>& d_files, std::vector<std::string> more = {});
  // Compiles `source` as m.d, with new strings into new.tlk, and expects no ERROR.
  RunResult compile_source(const std::string& source);
  // The bytes of out/NAME.DLG.
  std::string saved(const std::string& name);
  // Compiles `source` as e.d, which must fail to parse with `message`: the run prints it
  // after loading the game, then the lines of a failed parse.
  void expect_parse_failure(const std::string& source, const std::string& message);
  TempDir dir;
};

}  // namespace tazel::testing
