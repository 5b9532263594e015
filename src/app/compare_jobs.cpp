/*
 * Compares two files of equal size byte by byte and writes a patch line for each offset where they
 * differ; different sizes give a message and no patch.
 */
#include "app/compare_jobs.h"

#include "base/files.h"
#include "base/messages.h"

namespace tazel {

void compare_bytes(const std::string& from, const std::string& to, OutputChannel& out) {
  std::string a = load_file(from);
  std::string b = load_file(to);
  if (a.size() != b.size()) {
    log_and_print("[%s] is %d bytes while [%s] is %d bytes\n", from, a.size(), to, b.size());
    return;
  }
  out.write(fmt::sprintf("\t// patches to turn [%s] into [%s]\n", from, to));
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] == b[i]) continue;
    // Where char is signed, byte 0xE9 would come out negative without the cast instead of as 233.
    unsigned byte = static_cast<unsigned char>(b[i]);
    out.write(fmt::sprintf("\tWRITE_BYTE %d %d // 0x%x == '%c'\n", i, byte, byte, b[i]));
  }
  out.flush();
}

}  // namespace tazel
