// The one place that knows the operating system: the game-directory candidates (from the
// Windows registry there), running a command line through the command interpreter, the file
// system's primitives (descriptors, renames, locks, folders), processes, processor time,
// interrupts, and what the console streams are connected to. platform_posix.cpp implements
// it for POSIX systems, platform_windows.cpp for Windows; the rest of the program is portable.
//
// The file functions take paths as the operating system sees them (resolve_path has been
// applied) and return the errno of a failure, or 0; on Windows the system's error codes are
// turned into the errno values the messages name.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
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

// Runs `command` through the system's command interpreter (cmd.exe on Windows, /bin/sh
// elsewhere) and waits for it; returns its exit status. Fails when no interpreter starts.
int run_command(const std::string& command);

// The program that views a text file: notepad on Windows, xdg-open elsewhere.
const char* viewer_program();

// A command line that starts with VIEW (any letter case) opens a text file: those four
// letters become the platform's viewer.
std::string view_command(const std::string& command);

// A command line in the separator convention of this platform's interpreter: on Windows
// every "/" becomes a backslash; elsewhere it is left as written.
std::string interpreter_command_line(const std::string& command);

// Whether the file system finds a name whatever its letter case (Windows): a path that
// exists may then still be spelled otherwise on disk.
bool file_system_ignores_case();

// Whether `path` exists (a link counts, not followed) under its last component as spelled:
// where the file system ignores case, the name on disk must be the same, byte for byte.
bool exists_as_spelled(const std::string& path);

// Whether this platform's file system cannot hold a file named `name` as written: on Windows
// a name with one of the bytes < > " | ? *, a name ending in a dot or a space (which Windows
// would drop), and the device names CON, PRN, AUX, NUL, COM1-COM9 and LPT1-LPT9 with or
// without an extension. Elsewhere no name is.
bool is_reserved_file_name(std::string_view name);

// ---- Character sets ----

enum class EncodingOutcome { Converted, UnknownCharset, InvalidText };

// Converts `text` from the character set `from` to `to` (CP1252, CP1251, CP936, UTF-8, ...):
// through the C library's iconv, on Windows through its code pages. A byte sequence that has
// no place in `to`, or is not valid in `from`, gives InvalidText with `failed_at` the offset
// of its line (or of the sequence itself) in `text`; `converted` is then unspecified.
EncodingOutcome convert_encoding(std::string_view text, const std::string& from,
                                 const std::string& to, std::string& converted,
                                 std::size_t& failed_at);

// ---- Files and folders ----

enum class FileKind { Regular, Directory, Link, Other };

struct FileStatus {
  FileKind kind = FileKind::Other;
  std::int64_t size = 0;
  // The POSIX permission bits; on Windows 0666, or 0444 for a read-only file.
  unsigned permissions = 0;
  unsigned owner = 0;
  unsigned group = 0;
  // Which file it is: its file system and inode (on Windows its volume and file index, which
  // only descriptor_status gives there).
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
};

enum class Links { Follow, Keep };

// What `path` is; with Links::Keep a symbolic link is reported as a link.
int file_status(const std::string& path, FileStatus& status, Links links = Links::Follow);

enum class FileOpen {
  Read,              // for reading
  CreateOrTruncate,  // for writing; created when missing, emptied otherwise
  CreateOrAppend,    // for writing at the end; created when missing
  EmptyThenAppend,   // for writing at the end; created when missing, emptied otherwise
  Truncate,          // for writing an existing file over, which must exist
  Lock,              // for taking a lock on; created when missing, opened for reading if
                     // it cannot be written
};

// Opens `path` as `how` says; the descriptor goes to `fd`. Descriptors are the C library's
// (binary on Windows), not inherited by the commands the program runs.
int open_descriptor(const std::string& path, FileOpen how, int& fd);

// Creates a new file named `stem` followed by six letters or digits chosen so that no file
// has that name; its full name goes to `path` and its descriptor to `fd`.
int create_unique_file(const std::string& stem, std::string& path, int& fd);

// What the open file `fd` is.
int descriptor_status(int fd, FileStatus& status);

// Reads up to `size` bytes into `buffer`; `got` says how many (0 at the end of the file).
int read_descriptor(int fd, char* buffer, std::size_t size, std::size_t& got);

// Writes all of `bytes`, again after a partial write.
int write_descriptor(int fd, std::string_view bytes);

// Waits until what was written to `fd` is on the disk (fsync; FlushFileBuffers on Windows).
int sync_descriptor(int fd);

// Asks the system to start writing the file's changed bytes to disk and returns at once, so
// that a later sync of it has less to wait for (sync_file_range on Linux; nothing on
// Windows, which has no such call). Only a hint: nothing fails.
void start_writeback(int fd);

int close_descriptor(int fd);

// Takes an exclusive lock on the open file `fd` without waiting (flock; LockFileEx on
// Windows): EWOULDBLOCK when another process holds one. The lock ends with the descriptor,
// and with the process.
int lock_descriptor(int fd);

// The new file of a save gets the permission bits (and, for the superuser, the owner) of
// the file it replaces, or 0666 less the umask when `old` is null. Nothing on Windows, where
// a new file has the usual attributes (a read-only copy could be neither replaced nor
// removed again, and the names of one file share its attributes there).
void give_attributes(int fd, const FileStatus* old);

// Puts the file `from` in place of `to`, which may exist (rename; on Windows MoveFileExA
// with MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH, durable when it returns).
int replace_file(const std::string& from, const std::string& to);

// Whether a file that the program holds open can be replaced by a rename: not on Windows,
// where replacing it is refused until every handle to it is closed.
bool open_files_can_be_replaced();

// A second name for the existing file `existing` (a hard link).
int link_file(const std::string& existing, const std::string& name);

// Whether the two paths name one and the same existing file (the same file system and
// inode; on Windows the same volume and file index).
bool same_file(const std::string& a, const std::string& b);

// Removes the file `path`. Async-signal-safe.
int delete_file(const std::string& path);

// Creates the folder `path` (full access requested; the process's umask applies).
int create_directory(const std::string& path);

// The names in the folder `path`, "." and ".." included, in the order the system gives.
int directory_entries(const std::string& path, std::vector<std::string>& names);

// Waits until the folder's entries are on the disk (fsync of the folder). Nothing on
// Windows, which cannot flush a folder: its renames are written through instead.
int sync_directory(const std::string& path);

// A read-only view of the first `size` bytes of the regular file open as `fd`, or null when
// the system does not map it. Windows maps no file: a mapped file could be neither replaced
// nor written over there.
const char* map_view(int fd, std::size_t size);
void unmap_view(const char* data, std::size_t size);

// Turns a view into a private copy of its bytes at the same address, in one step: until it
// returns, the view is as it was.
int detach_view(const char* data, std::size_t size);

// The target of the symbolic link `path`, or nothing when it is no link. On Windows, which
// follows links and junctions itself, the place the system finds `path` at when that is
// not where its letters say; a link whose target is missing counts as no link there.
std::optional<std::string> link_target(const std::string& path);

// The canonical path of an existing file or folder (links followed, "." and ".." gone; on
// Windows also in the letter case on disk), or nothing.
std::optional<std::string> canonical_path(const std::string& path);

// Whether `path` names a place independently of the current folder ("/x"; on Windows
// "C:/x" and "//server/x" too).
bool is_absolute_path(const std::string& path);

// The process's working folder, with "/" as the separator.
int current_folder(std::string& folder);

// `path` made absolute against the current folder, with "/" as the separator.
int absolute_path(const std::string& path, std::string& absolute);

// The length of the part of the absolute path `path` that names its root: "/" (1), and on
// Windows also "C:/" (3) and "//server/share/".
std::size_t root_length(const std::string& path);

// These three take a game path, which they resolve first (base/paths).
// Adds write permission for the file's owner (clears the read-only attribute on Windows).
int allow_owner_write(const std::string& path);

// Whether the process may write the existing file `path`.
int check_writable(const std::string& path);

// Asks the system to start writing the file's changed bytes to disk and returns at once, so
// that a later fsync of it has less to wait for. Only a hint: nothing fails.
void start_writeback(int fd);

// Whether `path` names a regular file.
bool is_regular_file(const std::string& path);

// ---- The process ----

int current_process_id();

// Whether process `pid` may still be running (an unknown answer counts as running).
bool process_is_running(int pid);

// The processor time the process has used, in seconds.
double processor_seconds();

// Ends the process at once with `status`, running no exit handlers; async-signal-safe.
[[noreturn]] void end_process_now(int status);

// Writes `text` straight to the descriptor, ignoring failures (on Windows, LF becomes CR LF
// on the console streams 1 and 2, as the C library's text mode does). Async-signal-safe.
void write_unbuffered(int fd, std::string_view text);

// ---- Interrupts ----

// An interrupt's cleanup: runs in a signal handler (or on Windows in the thread that handles
// Ctrl-C), so it may only use the functions above that say they may.
using InterruptAction = void (*)();

// From now on SIGINT and SIGTERM (Ctrl-C, Ctrl-Break and closing the console on Windows) run
// `action` and then end the process as the interrupt would have. On Windows the action runs
// in the thread that handles the console's events, with the calling thread stopped first.
void catch_interrupts(InterruptAction action);

// Interrupts take their default action again.
void release_interrupts();

// An interrupt that arrives while held waits until let go; pairs nest.
void hold_interrupts();
void let_go_interrupts();

// Calls `on_alarm` (which must end the process, async-signal-safely) once the process has
// used `microseconds` more of processor time (on POSIX systems in user mode, setitimer's
// ITIMER_VIRTUAL; on Windows the main thread's, as a watchdog thread sees it a tenth of a
// second late at most); 0 disarms. Returns what was left of the alarm it replaces, 0 when
// none was armed. Cheap enough to arm around every search.
long long set_processor_time_alarm(long long microseconds, void (*on_alarm)());

// ---- The console ----

enum class ConsoleStream { Input = 0, Output = 1, Error = 2 };

// Whether the stream is connected to a terminal (a console on Windows).
bool is_terminal(ConsoleStream stream);

// Whether standard output and standard error write to one and the same file, pipe or
// terminal (as after 2>&1), so that a line copied from one to the other would show twice.
bool output_and_error_are_one();

// The width of the terminal `stream` is connected to, or 0 when it is none or unknown.
int terminal_columns(ConsoleStream stream);

// Makes the terminal of `stream` take the escape sequence that erases the rest of a line
// (ESC [ K): terminals here always do; a Windows console is switched to its virtual-terminal
// processing. False when it cannot be.
bool understands_line_erasing(ConsoleStream stream);

}  // namespace tazel
