/*
 * Sets up a small game in a temporary directory, runs the compiler there on dialogue sources and
 * collects the results. SetUp has to come first, as it writes the game and creates the two folders
 * that the runs name for output. A compile leaves DLG files in out, which tests read as raw bytes
 * or pass to emitted, which runs the program again to turn one into text in d.
 */
#include "support/compile_fixture.h"

#include <filesystem>

#include "support/expected.h"

namespace tazel::testing {

TestDlg plain_dlg(int count) {
  TestDlg dlg;
  for (int i = 0; i < count; ++i) {
    // State i owns transition i alone, so a count of 3 gives first transitions 0, 1 and 2. Both
    // tables must grow together, or a state would name a transition past the end.
    dlg.states.push_back({i, i, 1, -1});
    dlg.transitions.push_back({8});
  }
  return dlg;
}

TestGame small_game() {
  TestGame game;
  game.strings = {{"Hello", ""}, {"Bye", ""}, {"Reused", ""}, {"Sounded", "SND"}};
  game.resources = {{"FOO", k_dlg_type, make_dlg(plain_dlg(3)), 0}};
  return game;
}

void write_game(const TempDir& dir, const TestGame& game) {
  game.write_to(dir.path().string());
  std::filesystem::create_directories(dir.path() / "override");
  write_file(dir.file("override/BAR.DLG"), make_dlg(plain_dlg(1)));
}

std::string emitted(const TempDir& dir, const std::string& name) {
  run_tazel({"out/" + name + ".DLG", "--nocom", "--noheader", "--out", "d"}, in_dir(dir));
  return read_file(dir.file("d/" + name + ".D"));
}

void CompileTest::SetUp() {
  write_game(dir);
  std::filesystem::create_directories(dir.path() / "out");
  std::filesystem::create_directories(dir.path() / "d");
}

RunResult CompileTest::compile(const std::vector<std::string>& d_files,
                               std::vector<std::string> more) {
  std::vector<std::string> args = d_files;
  args.insert(args.end(), {"--out", "out"});
  args.insert(args.end(), more.begin(), more.end());
  return run_tazel(args, in_dir(dir));
}

RunResult CompileTest::compile_source(const std::string& source) {
  write_file(dir.file("m.d"), source);
  RunResult r = compile({"m.d"}, {"--tlkout", "new.tlk"});
  // A failed expectation does not stop the function, so the caller still gets the result to
  // inspect.
  EXPECT_FALSE(contains(r.out, "ERROR")) << r.out;
  return r;
}

std::string CompileTest::saved(const std::string& name) {
  return read_file(dir.file("out/" + name + ".DLG"));
}

void CompileTest::expect_parse_failure(const std::string& source, const std::string& message) {
  write_file(dir.file("e.d"), source);
  RunResult r = compile({"e.d"});
  // The whole output is compared, so the game described here must be the one SetUp wrote.
  EXPECT_EQ(version_line() + loading_lines(small_game()) + message +
                "ERROR: problem parsing D file [e.d]: Parsing.Parse_error\n" +
                final_error("Parsing.Parse_error"),
            r.out)
      << source;
}

}  // namespace tazel::testing
