/*
 * Composes the output that tests compare with what the program printed. Byte counts are not read
 * from disk: the same builders that write a test game are run again on its description and their
 * results measured. The description passed here must therefore match the one written, including
 * the directory spelling used in the paths.
 */
#include "support/expected.h"

#include "support/program.h"

namespace tazel::testing {

std::string version_line() { return "[" + tazel_path() + "] Tazel version 73\n"; }

std::string crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    // A CR is added without looking at the character before, so the input must use bare LF; text
    // that already has CR LF would get two CRs.
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

std::string final_error(const std::string& description) {
  return "\nERROR: " + description + "\n";
}

std::string loaded_line(const std::string& path, std::size_t size) {
  return "[" + path + "] loaded, " + std::to_string(size) + " bytes\n";
}

std::string loaded_line(const std::string& path, const std::string& bytes) {
  return loaded_line(path, bytes.size());
}

std::string table_lines(const std::string& path, const std::vector<TestString>& strings) {
  // A table without strings is 18 bytes long, and each entry adds 26 bytes plus its text.
  return loaded_line(path, make_tlk(strings).size()) + "[" + path + "] " +
         std::to_string(strings.size()) + " string entries\n";
}

std::string key_lines(const TestGame& game, const std::string& dir) {
  std::string key = dir + "/chitin.key";
  return loaded_line(key, make_key(game.archives, game.resources).size()) + "[" + key + "] " +
         std::to_string(game.archives.size()) + " BIFFs, " +
         std::to_string(game.resources.size()) + " resources\n";
}

std::string loading_lines(const TestGame& game, const std::string& dir) {
  std::string lines = key_lines(game, dir) + table_lines(dir + "/dialog.tlk", game.strings);
  // The female table comes last, matching the loading order that tests expect.
  if (game.with_female) lines += table_lines(dir + "/dialogf.tlk", game.female_strings);
  return lines;
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

std::string installed_log_text(const std::string& entries) {
  return crlf(
      "// Log of Currently Installed Tazel Mods\n"
      "// The top of the file is the 'oldest' mod\n"
      "// ~TP2_File~ #language_number #component_number\n" +
      entries);
}

}  // namespace tazel::testing
