// The one place that knows the operating system: the game-directory candidates (from the
// Windows registry there), running a command line through the command interpreter, file
// permissions, and what the console streams are connected to.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tazel {

// The default value of a key under HKEY_LOCAL_MACHINE, or nothing when it cannot be read.
// Without a registry (every platform but Windows) nothing is ever found.
std::optional<std::string> registry_default_value(const std::string& key);

// The installation directories of the four games as registered (a key that cannot be read
// gives "."), then the built-in default directory.
std::vector<std::string> game_dir_candidates();

// Every "/" turned into a backslash.
std::string slash_to_backslash(const std::string& text);

// Runs `command` through the system's command interpreter (cmd on Windows, /bin/sh
// elsewhere) and waits for it; returns its exit status. Fails when no interpreter starts.
int run_command(const std::string& command);

// A command line that starts with VIEW (any letter case) opens a text file: those four
// letters become the platform's viewer (notepad on Windows, xdg-open elsewhere).
std::string view_command(const std::string& command);

// A command line in the separator convention of this platform's interpreter: on Windows
// every "/" becomes a backslash; elsewhere it is left as written.
std::string interpreter_command_line(const std::string& command);

// Adds write permission for the file's owner; returns the errno of a failure, or 0.
int allow_owner_write(const std::string& path);

// Whether the process may write the existing file `path`; errno of the refusal, or 0.
int check_writable(const std::string& path);

// Asks the system to start writing the file's changed bytes to disk and returns at once, so
// that a later fsync of it has less to wait for. Only a hint: nothing fails.
void start_writeback(int fd);

// Whether `path` names a regular file.
bool is_regular_file(const std::string& path);

enum class ConsoleStream { Input = 0, Output = 1, Error = 2 };

// Whether the stream is connected to a terminal.
bool is_terminal(ConsoleStream stream);

// Whether standard output and standard error write to one and the same file, pipe or
// terminal (as after 2>&1), so that a line copied from one to the other would show twice.
bool output_and_error_are_one();

// The width of the terminal `stream` is connected to, or 0 when it is none or unknown.
int terminal_columns(ConsoleStream stream);

}  // namespace tazel
