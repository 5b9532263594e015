// Builds the texts the program is expected to print, for end-to-end tests: the version
// line, the loading lines of a test game, the final error line, and text-mode line ends;
// and looks for them in what it printed.
#pragma once

#include <string>

#include "support/game_builder.h"

namespace tazel::testing {

// "[<program path>] Tazel version 73\n", the first line of every run.
std::string version_line();
// The text with every LF written as CR LF, as text-mode files hold it.
std::string crlf(const std::string& text);
// The last line of a run that failed with this error description.
std::string final_error(const std::string& description);
// "[path] loaded, N bytes\n".
std::string loaded_line(const std::string& path, std::size_t size);
std::string loaded_line(const std::string& path, const std::string& bytes);
// What loading `game` from the game directory `dir` prints: the KEY, then the tables.
std::string loading_lines(const TestGame& game, const std::string& dir = ".");
// The lines of loading its KEY alone, and of loading a table of `strings` from `path`.
std::string key_lines(const TestGame& game, const std::string& dir = ".");
std::string table_lines(const std::string& path, const std::vector<TestString>& strings);

// Tazel.log as the installer writes it (text mode): its header, then `entries`.
std::string installed_log_text(const std::string& entries);

// Whether `text` holds `part`.
bool contains(const std::string& text, const std::string& part);

}  // namespace tazel::testing
