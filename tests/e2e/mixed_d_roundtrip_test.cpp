// A generated .D file in the forms of today's mods creates all its dialogues; what it
// compiles to must come back byte for byte through the emitter and the compiler, whether
// the emitted texts are strrefs, literals or translation references.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "mixed_d.h"
#include "support/expected.h"
#include "support/game_builder.h"
#include "support/runner.h"

namespace tazel::testing {
namespace {

struct EmitMode {
  std::string name;
  std::vector<std::string> options;
  bool trans = false;
};

class MixedRoundTrip : public ::testing::TestWithParam<EmitMode> {};

TEST_P(MixedRoundTrip, CompiledDialoguesComeBackUnchanged) {
  const EmitMode& mode = GetParam();
  TempDir dir;
  game_with({}).write_to(dir.path().string());
  for (const char* sub : {"out", "d", "back"})
    std::filesystem::create_directories(dir.path() / sub);
  const bench::MixedD file = bench::mixed_d_units(12);
  write_file(dir.file("mixed.d"), file.text);

  RunResult compiled = run_tazel({"mixed.d", "--out", "out", "--tlkout", "new.tlk"}, in_dir(dir));
  ASSERT_FALSE(contains(compiled.out, "ERROR") || contains(compiled.out, "WARNING"))
      << compiled.out;

  std::vector<std::string> emit = {"--tlkin", "new.tlk", "--out", "d"};
  emit.insert(emit.end(), mode.options.begin(), mode.options.end());
  std::vector<std::string> again = {"--tlkin", "new.tlk", "--out", "back"};
  for (const std::string& name : file.dialogues) {
    emit.push_back("out/" + name + ".DLG");
    again.push_back("d/" + name + ".D");
    if (mode.trans) again.push_back("d/" + name + ".TRA");
  }
  RunResult emitted = run_tazel(emit, in_dir(dir));
  ASSERT_FALSE(contains(emitted.out, "ERROR")) << emitted.out;
  RunResult back = run_tazel(again, in_dir(dir));
  ASSERT_FALSE(contains(back.out, "ERROR")) << back.out;
  // Every text is in the table already.
  EXPECT_FALSE(contains(back.out, "characters added")) << back.out;

  for (const std::string& name : file.dialogues) {
    EXPECT_EQ(read_file(dir.file("out/" + name + ".DLG")),
              read_file(dir.file("back/" + name + ".DLG")))
        << name << "\n"
        << read_file(dir.file("d/" + name + ".D"));
  }
}

INSTANTIATE_TEST_SUITE_P(EmitterModes, MixedRoundTrip,
                         ::testing::Values(EmitMode{"Strrefs", {}},
                                           EmitMode{"Literals", {"--text", "--nocom"}},
                                           EmitMode{"Translations", {"--trans"}, true}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace tazel::testing
