// Writes a generated input for timing whole runs: a string table, a .D file in the form of
// the parser's benchmark (one that compiles without a game, if asked), a .TRA file, a .BAF
// script, the sample game's IDS files (into a folder) that such a script compiles with, a
// folder of .DLG files, a .D file of many small dialogues, or a game with a mod to install.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "generated_dlg.h"
#include "generated_scripts.h"
#include "generated_sources.h"
#include "generated_tlk.h"
#include "support/script_files.h"

namespace {

int usage(const char* program) {
  std::fprintf(stderr,
               "usage: %s tlk FILE ENTRIES MIN_TEXT_BYTES MAX_TEXT_BYTES\n"
               "       %s d|d-compilable FILE KILOBYTES\n"
               "       %s tra|baf FILE KILOBYTES\n"
               "       %s ids FOLDER\n"
               "       %s dlg FOLDER COUNT KILOBYTES_EACH STRINGS\n"
               "       %s d-dialogues FILE COUNT\n"
               "       %s install FOLDER RESOURCES ACTIONS\n",
               program, program, program, program, program, program, program);
  return 2;
}

// Returns 0 for anything but a whole decimal number from 1 to 10000000, so callers test only for
// 0. "12x" fails because parsing stops at the x, and an empty word gives 0 by itself. An
// overflowing number is clamped by strtol to the limit of long, which the upper bound rejects.
long positive(const char* word) {
  char* end = nullptr;
  long value = std::strtol(word, &end, 10);
  return *end == '\0' && value > 0 && value <= 10000000 ? value : 0;
}

bool write_bytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out.flush());
}

// COUNT dialogues of about KILOBYTES_EACH, their texts strrefs below STRINGS, as
// FOLDER/NAME.DLG.
int write_dialogues(const char* program, char** argv) {
  const long count = positive(argv[3]), kilobytes = positive(argv[4]), strings = positive(argv[5]);
  if (count == 0 || count > 9999 || kilobytes == 0 || strings == 0) return usage(program);
  for (const auto& [name, bytes] : tazel::bench::generated_dialogues(
           static_cast<int>(count), static_cast<std::size_t>(kilobytes) * 1024,
           static_cast<int>(strings))) {
    const std::string path = std::string(argv[2]) + "/" + name + ".DLG";
    if (!write_bytes(path, bytes)) {
      std::fprintf(stderr, "%s: cannot write %s\n", program, path.c_str());
      return 1;
    }
  }
  return 0;
}

// A game of RESOURCES items in FOLDER, with an empty override folder and the mod
// mod/mod.tp2 of ACTIONS COPY_EXISTING actions over them.
int write_install(const char* program, char** argv) {
  const long resources = positive(argv[3]), actions = positive(argv[4]);
  if (resources == 0 || actions == 0) return usage(program);
  tazel::bench::write_install_game(argv[2], static_cast<int>(resources), static_cast<int>(actions));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "ids") {
    for (const auto& [name, text] : tazel::testing::sample_ids_files()) {
      if (!write_bytes(std::string(argv[2]) + "/" + name + ".IDS", text)) {
        std::fprintf(stderr, "%s: cannot write into %s\n", argv[0], argv[2]);
        return 1;
      }
    }
    return 0;
  }
  if (argc < 4) return usage(argv[0]);
  const std::string kind = argv[1];
  if (kind == "dlg") return argc == 6 ? write_dialogues(argv[0], argv) : usage(argv[0]);
  if (kind == "install") return argc == 5 ? write_install(argv[0], argv) : usage(argv[0]);
  std::string bytes;
  if (kind == "tlk" && argc == 6) {
    const long entries = positive(argv[3]), min = positive(argv[4]), max = positive(argv[5]);
    if (entries == 0 || min == 0 || max < min) return usage(argv[0]);
    bytes = tazel::testing::make_tlk(tazel::bench::generated_strings(
        static_cast<int>(entries), static_cast<std::size_t>(min), static_cast<std::size_t>(max)));
  } else if (kind == "d-dialogues" && argc == 4) {
    const long count = positive(argv[3]);
    if (count == 0 || count > 99999) return usage(argv[0]);
    bytes = tazel::bench::generated_d_dialogues(static_cast<int>(count));
  } else if ((kind == "d" || kind == "d-compilable" || kind == "tra" || kind == "baf") &&
             argc == 4) {
    const long kilobytes = positive(argv[3]);
    if (kilobytes == 0) return usage(argv[0]);
    const std::size_t size = static_cast<std::size_t>(kilobytes) * 1024;
    if (kind == "baf")
      bytes = tazel::bench::generated_baf(size);
    else if (kind == "tra")
      bytes = tazel::bench::generated_tra(size);
    else
      bytes = tazel::bench::generated_d(size, kind == "d-compilable");
  } else {
    return usage(argv[0]);
  }
  if (!write_bytes(argv[2], bytes)) {
    std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[2]);
    return 1;
  }
  return 0;
}
