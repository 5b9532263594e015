// Writes a generated .D file that mixes the dialogue forms of today's mods, of at least the
// size asked for, and lists the dialogues it creates on standard output.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "mixed_d.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s FILE.D KILOBYTES\n", argv[0]);
    return 2;
  }
  const long kilobytes = std::strtol(argv[2], nullptr, 10);
  if (kilobytes <= 0) {
    std::fprintf(stderr, "%s: the size must be a positive number of kilobytes\n", argv[0]);
    return 2;
  }
  const tazel::bench::MixedD file =
      tazel::bench::mixed_d_of_size(static_cast<std::size_t>(kilobytes) * 1024);
  std::ofstream out(argv[1], std::ios::binary);
  out.write(file.text.data(), static_cast<std::streamsize>(file.text.size()));
  if (!out.flush()) {
    std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
    return 1;
  }
  for (const std::string& name : file.dialogues) std::printf("%s\n", name.c_str());
  return 0;
}
