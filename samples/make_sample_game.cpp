// Writes a small sample game (chitin.key, four archives, dialog.tlk, a shopkeeper's
// dialogue, the rule tables a kit is added to, the game's main script, two areas, an axe, a
// spell and two guards with abilities and effects, and an override folder) into the
// directory named on the command line, for trying the program out. With --ee the game is laid out
// as an Enhanced Edition: its string tables in lang/en_US/ and lang/de_DE/, and a fifth archive
// with the interface's .MENU and .LUA files.
#include <cstdio>
#include <cstring>
#include <string>

#include "support/sample_game.h"

using namespace tazel::testing;

int main(int argc, char** argv) {
  const bool enhanced = argc == 3 && std::strcmp(argv[1], "--ee") == 0;
  if (argc != 2 && !enhanced) {
    std::fprintf(stderr, "usage: %s [--ee] DIRECTORY\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[argc - 1];
  write_sample_game(dir, enhanced ? SampleEdition::Enhanced : SampleEdition::Classic);
  std::printf("%s sample game written to %s\n", enhanced ? "Enhanced Edition" : "classic",
              dir.c_str());
  return 0;
}
