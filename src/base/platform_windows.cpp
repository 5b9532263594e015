// The platform layer on Windows: the registry, cmd.exe for commands, notepad as the viewer,
// descriptors of the C library over handles that CreateFileA opens (binary, not inherited,
// shared for deletion so that an interrupt can remove a temporary still open),
// FlushFileBuffers, MoveFileExA, LockFileEx, a console control handler for interrupts and a
// watchdog thread for the processor-time alarm. The file system itself ignores letter case.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include "base/bytes.h"
#include "base/error.h"
#include "base/paths.h"
#include "base/platform.h"

namespace tazel {
namespace {

// The errno value whose message describes a system error code.
int errno_of(DWORD error) {
  // Codes with one meaning for the user fold into one errno: a file held by another program
  // (sharing violation) and a refused permission both become EACCES. A code without a case here
  // becomes EIO, so the result is never 0 and cannot be taken for success.
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_NETWORK_ACCESS_DENIED:
      return EACCES;
    case ERROR_WRITE_PROTECT:
      return EROFS;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    case ERROR_DIR_NOT_EMPTY:
      return ENOTEMPTY;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_TOO_MANY_OPEN_FILES:
      return EMFILE;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_BUSY:
    case ERROR_DRIVE_LOCKED:
      return EBUSY;
    case ERROR_NOT_SAME_DEVICE:
      return EXDEV;
    case ERROR_INVALID_PARAMETER:
    case ERROR_INVALID_FUNCTION:
    case ERROR_NOT_SUPPORTED:
      return EINVAL;
    case ERROR_INVALID_HANDLE:
      return EBADF;
    default:
      return EIO;
  }
}

// Call it straight after the function that failed: a later system call on the same thread may
// overwrite the error code it reads.
int last_errno() {
  return errno_of(GetLastError());
}

// The handle is borrowed: the descriptor still owns it, so callers must not close it. A bad
// descriptor gives -1, which is INVALID_HANDLE_VALUE, and the callers test for that before they
// use it.
HANDLE handle_of(int fd) {
  return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

// A descriptor of the C library for `handle`, which it then owns.
int descriptor_for(HANDLE handle, int flags, int& fd) {
  // Binary mode keeps the C library from turning LF into CR LF or stopping at Ctrl-Z.
  fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), flags | _O_BINARY);
  if (fd >= 0) return 0;
  // No descriptor took the handle, so it is closed here; otherwise it would stay open with no
  // owner. Callers have nothing to clean up after an error.
  CloseHandle(handle);
  return EMFILE;
}

// Sharing for deletion also lets a file be renamed or replaced while such a handle is open, as
// long as the other openers share it too.
constexpr DWORD k_share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Null security attributes make the handle non-inheritable. That matters for run_command, which
// starts its child with inheritance switched on.
HANDLE create_file(const std::string& path, DWORD access, DWORD disposition) {
  return CreateFileA(path.c_str(), access, k_share_all, nullptr, disposition, FILE_ATTRIBUTE_NORMAL,
                     nullptr);
}

bool is_separator(char c) {
  return c == '/' || c == '\\';
}

std::string with_slashes(std::string path) {
  return replace_all(path, '\\', '/');
}

}  // namespace

std::optional<std::string> registry_default_value(const std::string& key) {
  HKEY handle;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS)
    return std::nullopt;
  // Longer values are not supported: they read as missing.
  char buffer[8192];
  // It goes in as the room in the buffer and comes back as the bytes stored. A value that does not
  // fit gives an error status, not a cut text.
  DWORD size = sizeof buffer;
  DWORD type = 0;
  LONG status =
      RegQueryValueExA(handle, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
  // Closed before the status is looked at, so that the early return below does not leak the key.
  RegCloseKey(handle);
  // The text of REG_EXPAND_SZ is returned with its %NAME% parts as stored; nothing is expanded
  // here.
  if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return std::nullopt;
  std::string value(buffer, size);
  // The registry keeps a string with or without its NUL, as the writer chose. The text is cut at
  // the first NUL, and when there is none, find gives npos and substr keeps it whole.
  return value.substr(0, value.find('\0'));
}

const char* viewer_program() {
  return "notepad";
}

std::string interpreter_command_line(const std::string& command) {
  return slash_to_backslash(command);
}

bool file_system_ignores_case() {
  return true;
}

namespace {

// The Windows code page of a character-set name (CPnnn, WINDOWS-nnn, ISO-8859-n, UTF-8), or
// 0 when it names none that this system has.
UINT code_page_of(const std::string& name) {
  // The prefixes below are compared in capitals, so "cp1252" and "CP1252" name the same page.
  const std::string upper = to_upper(name);
  auto number = [](std::string_view digits) -> UINT {
    // Five digits are at most 99999, so the sum below cannot overflow. Zero serves as "no number",
    // which is also how the callers read it.
    if (digits.empty() || digits.size() > 5) return 0;
    UINT value = 0;
    for (char c : digits) {
      if (c < '0' || c > '9') return 0;
      value = value * 10 + static_cast<UINT>(c - '0');
    }
    return value;
  };
  // ISO-8859-n lies at 28590 + n: "ISO-8859-2" gives 28592. The zero check comes first, or
  // "ISO-8859-x" would become 28590 instead of no page.
  UINT page = 0;
  if (upper == "UTF-8" || upper == "UTF8")
    page = CP_UTF8;
  else if (upper.starts_with("CP"))
    page = number(std::string_view(upper).substr(2));
  else if (upper.starts_with("WINDOWS-"))
    page = number(std::string_view(upper).substr(8));
  else if (upper.starts_with("ISO-8859-"))
    page = number(std::string_view(upper).substr(9)) == 0
               ? 0
               : 28590 + number(std::string_view(upper).substr(9));
  // A well-formed number may still name a page that is not installed; it is turned down here, so
  // that a conversion does not fail later as if the text were at fault.
  return page != 0 && IsValidCodePage(page) ? page : 0;
}

// One line converted whole through UTF-16; false when a byte sequence is invalid in `from`
// or a character has no exact place in `to`.
bool convert_line(std::string_view line, UINT from, UINT to, std::string& converted) {
  // MultiByteToWideChar refuses a length of zero, so an empty line would otherwise be reported as
  // invalid.
  if (line.empty()) return true;
  const int size = static_cast<int>(line.size());
  // The first call only measures and checks the bytes; the second, with the same arguments, fills
  // a buffer of exactly that size.
  const int wide_size =
      MultiByteToWideChar(from, MB_ERR_INVALID_CHARS, line.data(), size, nullptr, 0);
  if (wide_size <= 0) return false;
  std::wstring wide(static_cast<std::size_t>(wide_size), L'\0');
  MultiByteToWideChar(from, MB_ERR_INVALID_CHARS, line.data(), size, wide.data(), wide_size);
  const bool to_utf8 = to == CP_UTF8;
  // The system accepts these flags for different pages: UTF-8 takes WC_ERR_INVALID_CHARS and must
  // be given no used-default pointer. Other pages get WC_NO_BEST_FIT_CHARS, so that a character
  // missing from the page is not quietly replaced by a similar one.
  const DWORD flags = to_utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
  BOOL used_default = FALSE;
  BOOL* defaulted = to_utf8 ? nullptr : &used_default;
  const int out_size =
      WideCharToMultiByte(to, flags, wide.data(), wide_size, nullptr, 0, nullptr, defaulted);
  // With UTF-8 as the target used_default stays FALSE, and a size of zero is what tells of
  // failure. For other pages a character without a place sets used_default while the size still
  // looks good.
  if (out_size <= 0 || used_default) return false;
  std::string out(static_cast<std::size_t>(out_size), '\0');
  WideCharToMultiByte(to, flags, wide.data(), wide_size, out.data(), out_size, nullptr, defaulted);
  if (used_default) return false;
  // Appended only after the whole line has succeeded, so `converted` never gains part of a failed
  // line.
  converted += out;
  return true;
}

}  // namespace

// Line by line: no code page has LF inside a multi-byte character, and a failure then names
// the line it is in.
EncodingOutcome convert_encoding(std::string_view text, const std::string& from,
                                 const std::string& to, std::string& converted,
                                 std::size_t& failed_at) {
  const UINT from_page = code_page_of(from);
  const UINT to_page = code_page_of(to);
  // Both names are checked before `converted` is cleared, so an unknown character set leaves the
  // caller's string alone.
  if (from_page == 0 || to_page == 0) return EncodingOutcome::UnknownCharset;
  converted.clear();
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    // The LF stays with its line. For "ab\ncd" the pieces are 0 to 3 and 3 to 5, and a last line
    // without LF ends at the size of the text.
    end = end == std::string_view::npos ? text.size() : end + 1;
    if (!convert_line(text.substr(start, end - start), from_page, to_page, converted)) {
      // This is the byte offset in `text` where the failing line starts, not that of the bad
      // character. `converted` then holds the lines before it.
      failed_at = start;
      return EncodingOutcome::InvalidText;
    }
    start = end;
  }
  return EncodingOutcome::Converted;
}

bool exists_as_spelled(const std::string& path) {
  std::size_t separator = path.find_last_of("/\\");
  // Only the last part of the path has its spelling checked; the folders before it may be written
  // in any case.
  std::string name = separator == std::string::npos ? path : path.substr(separator + 1);
  // A drive, "." and ".." have no name of their own on disk.
  bool named = !name.empty() && name != "." && name != ".." && name.back() != ':' &&
               name.find_first_of("*?") == std::string::npos;
  // FindFirstFileA would take * and ? for a pattern and finds nothing for a path ending in a
  // separator. For those names only existence is asked.
  if (!named) return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(path.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  FindClose(search);
  // The search ignores case but reports the name as stored, so this comparison is the one that
  // respects case: "SWORD.ITM" finds "Sword.itm" and gives false.
  return name == found.cFileName;
}

bool is_reserved_file_name(std::string_view name) {
  if (name.find_first_of("<>\"|?*") != std::string_view::npos) return true;
  // Windows drops a dot or space at the end of a name, so "END." would land in the file "END".
  if (!name.empty() && (name.back() == '.' || name.back() == ' ')) return true;
  // A device name counts with any extension, so only the part before the first dot is compared:
  // "con.tlk" gives "CON", while "CONSOLE.DLG" gives "CONSOLE" and passes.
  std::string device = to_upper(std::string(name.substr(0, name.find('.'))));
  if (device == "CON" || device == "PRN" || device == "AUX" || device == "NUL") return true;
  return device.size() == 4 &&
         (device.compare(0, 3, "COM") == 0 || device.compare(0, 3, "LPT") == 0) &&
         device[3] >= '1' && device[3] <= '9';
}

int run_command(const std::string& command) {
  // Text still in this program's buffers must go out first, or it would appear after the command's
  // own output.
  std::fflush(nullptr);
  char interpreter[MAX_PATH];
  DWORD length = GetEnvironmentVariableA("ComSpec", interpreter, sizeof interpreter);
  // Zero means that the variable is missing or empty; a length of the buffer's size or more means
  // that it did not fit. Either way cmd.exe in the system folder is used.
  if (length == 0 || length >= sizeof interpreter) {
    // The 9 leaves room for "\cmd.exe", 8 characters, and its NUL, so the strcat below cannot pass
    // the end of the buffer.
    UINT folder = GetSystemDirectoryA(interpreter, MAX_PATH - 9);
    if (folder == 0 || folder >= MAX_PATH - 9) throw SystemError(last_errno(), command);
    std::strcat(interpreter, "\\cmd.exe");
  }
  // The interpreter's path is quoted because it may hold spaces; the command follows /c as it was
  // given.
  std::string line = "\"" + std::string(interpreter) + "\" /c " + command;
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  // The command writes where the program writes; nothing else of the program's is inherited.
  for (HANDLE stream : {startup.hStdInput, startup.hStdOutput, startup.hStdError})
    SetHandleInformation(stream, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(interpreter, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                      &startup, &process))
    throw SystemError(last_errno(), command);
  // The command runs to its end before anything else happens here, however long it takes.
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 0;
  GetExitCodeProcess(process.hProcess, &status);
  // CreateProcessA hands over both a thread and a process handle, and each must be closed. The
  // process handle is closed only after the exit code has been read through it.
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  // The command may have created or removed files behind the listing cache.
  forget_directory_listings();
  // A command that ran and failed is no exception: its status goes back to the caller. SystemError
  // is thrown only when no interpreter could be found or started.
  return static_cast<int>(status);
}

// ---- Files and folders ----

int file_status(const std::string& path, FileStatus& status, Links) {
  // One query by name fills kind, size and permissions without opening the file. The device and
  // inode are not set here; descriptor_status fills them, and same_file compares files by name.
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return last_errno();
  bool directory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  status.kind = directory ? FileKind::Directory : FileKind::Regular;
  status.size =
      directory ? 0
                : static_cast<std::int64_t>((static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) |
                                            data.nFileSizeLow);
  // Windows has a single read-only bit, so the mode is one of two values and says nothing of
  // access lists. check_writable asks about those by opening the file.
  status.permissions = (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0444 : 0666;
  status.owner = 0;
  status.group = 0;
  return 0;
}

int open_descriptor(const std::string& path, FileOpen how, int& fd) {
  HANDLE handle = INVALID_HANDLE_VALUE;
  int flags = 0;
  // The disposition decides what happens to a missing file: Read and Truncate fail, the others
  // create it. Truncate also differs from CreateOrTruncate only in that.
  switch (how) {
    case FileOpen::Read:
      handle = create_file(path, GENERIC_READ, OPEN_EXISTING);
      flags = _O_RDONLY;
      break;
    case FileOpen::CreateOrTruncate:
      handle = create_file(path, GENERIC_WRITE, CREATE_ALWAYS);
      break;
    case FileOpen::CreateOrAppend:
      handle = create_file(path, GENERIC_WRITE, OPEN_ALWAYS);
      flags = _O_APPEND;
      break;
    case FileOpen::EmptyThenAppend:
      handle = create_file(path, GENERIC_WRITE, CREATE_ALWAYS);
      flags = _O_APPEND;
      break;
    case FileOpen::Truncate:
      handle = create_file(path, GENERIC_WRITE, TRUNCATE_EXISTING);
      break;
    case FileOpen::Lock:
      handle = create_file(path, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS);
      // A lock file that may not be written can still be locked through a handle open for reading,
      // so that is tried next. This second try does not create the file.
      if (handle == INVALID_HANDLE_VALUE) handle = create_file(path, GENERIC_READ, OPEN_EXISTING);
      break;
  }
  if (handle == INVALID_HANDLE_VALUE) {
    // A folder cannot be opened as a file; say so as POSIX systems do.
    DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
      return EISDIR;
    return last_errno();
  }
  // write_descriptor calls WriteFile on the handle itself, past the C library that knows about
  // _O_APPEND. Moving the file pointer here is therefore what makes its bytes land after the
  // existing ones.
  if (flags == _O_APPEND) SetFilePointer(handle, 0, nullptr, FILE_END);
  return descriptor_for(handle, flags, fd);
}

int create_unique_file(const std::string& stem, std::string& path, int& fd) {
  // The process id is mixed in so that two processes differ even where random_device gives both
  // the same number. The generator lives on between calls, so later names go on from the earlier
  // ones.
  static std::minstd_rand random(std::random_device{}() ^ GetCurrentProcessId());
  static constexpr char k_letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = stem;
    // 36 counts the letters and digits without the array's closing NUL. Six of them give about 2.2
    // billion names for one stem.
    for (int i = 0; i < 6; ++i) name.push_back(k_letters[random() % 36]);
    // CREATE_NEW tests and creates in one step: of two processes that pick the same name only one
    // gets the file, and the other tries again.
    HANDLE handle = create_file(name, GENERIC_WRITE, CREATE_NEW);
    if (handle != INVALID_HANDLE_VALUE) {
      path = name;
      return descriptor_for(handle, 0, fd);
    }
    DWORD error = GetLastError();
    // Only a name already taken is worth another try. A missing folder or refused access would
    // fail a hundred times alike, so it is returned at once.
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return errno_of(error);
  }
  return EEXIST;
}

int descriptor_status(int fd, FileStatus& status) {
  HANDLE handle = handle_of(fd);
  // A bad descriptor is told apart here from a stream that merely has no file information, which
  // succeeds below with an empty status.
  if (handle == INVALID_HANDLE_VALUE) return EBADF;
  BY_HANDLE_FILE_INFORMATION information;
  if (!GetFileInformationByHandle(handle, &information)) {
    // A pipe or the console: a stream without a size.
    status = FileStatus{};
    return 0;
  }
  const bool directory = (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  status.kind = directory ? FileKind::Directory : FileKind::Regular;
  status.size = directory ? 0
                          : static_cast<std::int64_t>(
                                (static_cast<std::uint64_t>(information.nFileSizeHigh) << 32) |
                                information.nFileSizeLow);
  status.permissions = (information.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0444 : 0666;
  // The volume serial number and the file index together identify a file, so two names or
  // descriptors of one file give the same pair.
  status.device = information.dwVolumeSerialNumber;
  status.inode =
      (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
  return 0;
}

int read_descriptor(int fd, char* buffer, std::size_t size, std::size_t& got) {
  HANDLE handle = handle_of(fd);
  if (handle == INVALID_HANDLE_VALUE) return EBADF;
  DWORD read = 0;
  // ReadFile counts in 32 bits. Without the cap a size of exactly 4 GiB would become 0 and look
  // like the end of the file.
  DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
  if (!ReadFile(handle, buffer, chunk, &read, nullptr)) {
    // The end of a pipe is the end of its data.
    if (GetLastError() != ERROR_BROKEN_PIPE) return last_errno();
  }
  // May be less than was asked, so a caller that needs more must call again. Zero means the end of
  // the data, and after an error `got` keeps its old value.
  got = read;
  return 0;
}

int write_descriptor(int fd, std::string_view bytes) {
  HANDLE handle = handle_of(fd);
  if (handle == INVALID_HANDLE_VALUE) return EBADF;
  // WriteFile may take only part of the bytes, so the rest is offered again until none is left.
  // After an error some of the bytes may already be in the file.
  while (!bytes.empty()) {
    DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    DWORD written = 0;
    if (!WriteFile(handle, bytes.data(), chunk, &written, nullptr)) return last_errno();
    // A success that wrote nothing would repeat this loop for ever.
    if (written == 0) return EIO;
    bytes.remove_prefix(written);
  }
  return 0;
}

int sync_descriptor(int fd) {
  HANDLE handle = handle_of(fd);
  if (handle == INVALID_HANDLE_VALUE) return EBADF;
  // The system flushes only through a handle open for writing, so a descriptor from FileOpen::Read
  // will not do.
  return FlushFileBuffers(handle) ? 0 : last_errno();
}

// Nothing is started early here; sync_descriptor does the whole flush when it is called.
void start_writeback(int) {}

int close_descriptor(int fd) {
  // This also closes the handle that descriptor_for gave away, and with it ends any lock taken by
  // lock_descriptor.
  return _close(fd) == 0 ? 0 : errno;
}

int lock_descriptor(int fd) {
  HANDLE handle = handle_of(fd);
  if (handle == INVALID_HANDLE_VALUE) return EBADF;
  // The lock covers one byte at offset 0. Windows allows a lock past the end of a file, so an
  // empty lock file serves and nothing needs to be written to it.
  OVERLAPPED at{};
  if (LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at))
    return 0;
  DWORD error = GetLastError();
  // Tested before errno_of, which would turn a lock violation into EACCES: the caller must be able
  // to tell "held by someone else" from a real failure.
  if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) return EWOULDBLOCK;
  return errno_of(error);
}

// A read-only copy could not be replaced or removed again, and hard links share it.
void give_attributes(int, const FileStatus*) {}

int replace_file(const std::string& from, const std::string& to) {
  // Copying is not allowed in the flags, so a move to another volume fails with EXDEV instead of
  // becoming a copy that could stop halfway. Write-through makes the call wait until the move is
  // on the disk.
  if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return 0;
  // Saved first, because the attribute query below may overwrite it.
  DWORD error = GetLastError();
  DWORD attributes = GetFileAttributesA(to.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    return EISDIR;
  return errno_of(error);
}

bool open_files_can_be_replaced() {
  // MoveFileExA fails when the target is open in a program that does not share it for deletion;
  // replace_file then returns EACCES.
  return false;
}

int link_file(const std::string& existing, const std::string& name) {
  // CreateHardLinkA takes the new name first, the reverse of this function's order.
  return CreateHardLinkA(name.c_str(), existing.c_str(), nullptr) ? 0 : last_errno();
}

namespace {

// The volume and index of an existing file, or nothing.
std::optional<std::pair<DWORD, std::uint64_t>> file_identity(const std::string& path) {
  // No access rights are asked for, which is enough to read the identity even where the contents
  // may not be read. FILE_FLAG_BACKUP_SEMANTICS is needed to open a folder at all.
  HANDLE handle = CreateFileA(path.c_str(), 0, k_share_all, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION information;
  bool known = GetFileInformationByHandle(handle, &information) != 0;
  CloseHandle(handle);
  if (!known) return std::nullopt;
  return std::make_pair(
      information.dwVolumeSerialNumber,
      (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow);
}

}  // namespace

bool same_file(const std::string& a, const std::string& b) {
  auto first = file_identity(a);
  // Two empty optionals compare equal, so without the first test two missing files would count as
  // the same one.
  return first && first == file_identity(b);
}

int delete_file(const std::string& path) {
  // A file that is open elsewhere can be deleted if each opener shares it for deletion, as
  // create_file does. A read-only file gives EACCES until allow_owner_write has cleared its
  // attribute.
  return DeleteFileA(path.c_str()) ? 0 : last_errno();
}

int create_directory(const std::string& path) {
  return CreateDirectoryA(path.c_str(), nullptr) ? 0 : last_errno();
}

int directory_entries(const std::string& path, std::vector<std::string>& names) {
  std::string pattern = path.empty() ? "*" : path + (is_separator(path.back()) ? "*" : "/*");
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    // A drive's root holds no "." and "..": an empty one has no entry at all.
    return error == ERROR_FILE_NOT_FOUND ? 0 : errno_of(error);
  }
  do {
    // Names are appended, so what the caller already has in `names` stays. "." and ".." come
    // through where the system reports them, in the system's order.
    names.emplace_back(found.cFileName);
  } while (FindNextFileA(search, &found));
  FindClose(search);
  return 0;
}

int sync_directory(const std::string&) {
  // Reports success without doing anything; for a replaced file the wait for the disk is in
  // replace_file's write-through flag.
  return 0;
}

const char* map_view(int, std::size_t) {
  // Null tells the caller that there is no view, so it has to read through the descriptor. The two
  // functions below have nothing to undo for the same reason.
  return nullptr;
}

void unmap_view(const char*, std::size_t) {}

int detach_view(const char*, std::size_t) {
  return 0;
}

namespace {

// Where the system finds an existing file or folder, every link and junction on the way
// followed: "C:/x" or "//server/share/x". Nothing when it cannot be opened.
std::optional<std::string> final_path(const std::string& path) {
  HANDLE handle = CreateFileA(path.c_str(), 0, k_share_all, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  std::string buffer(MAX_PATH, '\0');
  DWORD length = GetFinalPathNameByHandleA(handle, buffer.data(), MAX_PATH, 0);
  // On success the length leaves out the NUL; when the buffer is too small it is the size needed.
  // The second call therefore gets a buffer at least that large.
  if (length >= MAX_PATH) {
    buffer.resize(length + 1);
    length = GetFinalPathNameByHandleA(handle, buffer.data(), length + 1, 0);
  }
  CloseHandle(handle);
  // Catches a failure of either call, and a path that grew between them and still does not fit.
  if (length == 0 || length >= buffer.size()) return std::nullopt;
  buffer.resize(length);
  // The system answers in its long form. "\\?\UNC\server\share" keeps its text from the eighth
  // character on and gains one backslash, giving "\\server\share"; "\\?\C:\x" just loses four
  // characters.
  if (buffer.compare(0, 8, "\\\\?\\UNC\\") == 0)
    buffer = "\\" + buffer.substr(7);
  else if (buffer.compare(0, 4, "\\\\?\\") == 0)
    buffer = buffer.substr(4);
  return with_slashes(buffer);
}

}  // namespace

// The system follows links and junctions itself; a path that it finds elsewhere than where
// the path's own letters say (in any letter case) leads there through one.
std::optional<std::string> link_target(const std::string& path) {
  std::optional<std::string> found = final_path(path);
  std::string absolute;
  // A missing file, a path that cannot be made absolute and a path that leads straight to its own
  // place all give nothing, so a result always means that the path was redirected.
  if (!found || absolute_path(path, absolute) != 0 || equal_upper(*found, absolute))
    return std::nullopt;
  return found;
}

std::optional<std::string> canonical_path(const std::string& path) {
  // An empty path stands for the current folder, which CreateFileA would not understand. A path
  // that does not exist has no canonical form here.
  return final_path(path.empty() ? "." : path);
}

bool is_absolute_path(const std::string& path) {
  if (!path.empty() && is_separator(path[0])) return true;
  // The separator after the colon is required: "C:Games" depends on the current folder of drive C
  // and is relative.
  return path.size() >= 3 && path[1] == ':' && is_separator(path[2]);
}

int current_folder(std::string& folder) {
  DWORD needed = GetCurrentDirectoryA(0, nullptr);
  if (needed == 0) return last_errno();
  std::string buffer(needed, '\0');
  // The call above counts the NUL and this one does not: for "C:\Games" `needed` is 9 and `length`
  // is 8. A length that reaches `needed` means that the folder changed in between and did not fit.
  DWORD length = GetCurrentDirectoryA(needed, buffer.data());
  if (length == 0 || length >= needed) return last_errno();
  buffer.resize(length);
  folder = with_slashes(buffer);
  return 0;
}

int absolute_path(const std::string& path, std::string& absolute) {
  // Works on the text of the path alone: "." and ".." are resolved against the current folder, and
  // the file need not exist.
  DWORD needed = GetFullPathNameA(path.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return last_errno();
  std::string buffer(needed, '\0');
  DWORD length = GetFullPathNameA(path.c_str(), needed, buffer.data(), nullptr);
  if (length == 0 || length >= needed) return last_errno();
  buffer.resize(length);
  // The slashes are turned before the loop below, which looks only for '/'. The loop stops at
  // root_length, so "C:/" keeps its slash; without it the text would name the drive's current
  // folder.
  absolute = with_slashes(buffer);
  // A path given with a trailing separator names the same place without it.
  while (absolute.size() > root_length(absolute) && absolute.back() == '/') absolute.pop_back();
  return 0;
}

std::size_t root_length(const std::string& path) {
  if (path.size() >= 3 && path[1] == ':' && is_separator(path[2])) return 3;
  if (path.size() >= 2 && is_separator(path[0]) && is_separator(path[1])) {
    // "//server/share/": the root ends after the share's name.
    std::size_t server_end = path.find_first_of("/\\", 2);
    // "//server" alone, or a share without a slash after it, is all root, so nothing can be cut
    // from it.
    if (server_end == std::string::npos) return path.size();
    std::size_t share_end = path.find_first_of("/\\", server_end + 1);
    return share_end == std::string::npos ? path.size() : share_end + 1;
  }
  // "/x" has a root of 1, while a relative path, "C:x" included, has 0.
  return !path.empty() && is_separator(path[0]) ? 1 : 0;
}

int allow_owner_write(const std::string& path) {
  std::string resolved = resolve_path(path);
  DWORD attributes = GetFileAttributesA(resolved.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return last_errno();
  // Already writable: success without touching the file. Below, only the read-only bit is cleared
  // and the other attributes are written back as they were.
  if ((attributes & FILE_ATTRIBUTE_READONLY) == 0) return 0;
  return SetFileAttributesA(resolved.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY) ? 0
                                                                                     : last_errno();
}

int check_writable(const std::string& path) {
  std::string resolved = resolve_path(path);
  DWORD attributes = GetFileAttributesA(resolved.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return last_errno();
  // Folders pass before the read-only test, because on Windows that attribute does not stop files
  // from being created in a folder.
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return 0;
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) return EACCES;
  // Opening for writing changes nothing and asks the file's permissions.
  HANDLE handle = create_file(resolved, GENERIC_WRITE, OPEN_EXISTING);
  if (handle == INVALID_HANDLE_VALUE) return last_errno();
  CloseHandle(handle);
  return 0;
}

// ---- The process ----

int current_process_id() {
  return static_cast<int>(GetCurrentProcessId());
}

bool process_is_running(int pid) {
  // Answered without opening a handle to ourselves.
  if (static_cast<DWORD>(pid) == GetCurrentProcessId()) return true;
  HANDLE process =
      OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
  // ERROR_INVALID_PARAMETER is how the system says that no process has this id. Another error,
  // such as refused access, means that there is one, so it counts as running.
  if (process == nullptr) return GetLastError() != ERROR_INVALID_PARAMETER;
  // An ended process can still be opened while someone holds a handle to it, so opening it proves
  // nothing. Its handle is signalled once it has ended; a wait of zero that times out means it
  // still runs.
  bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  CloseHandle(process);
  return running;
}

namespace {

double seconds_of(const FILETIME& kernel, const FILETIME& user) {
  auto ticks = [](const FILETIME& t) {
    return (static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
  };
  // A FILETIME counts units of 100 nanoseconds, ten million to a second: 5,000,000 in the kernel
  // and 10,000,000 in the program give 1.5.
  return static_cast<double>(ticks(kernel) + ticks(user)) / 1e7;
}

}  // namespace

double processor_seconds() {
  FILETIME created, ended, kernel, user;
  // Adds up all threads of the process, unlike thread_seconds, which the alarm uses. A failed
  // query reads as 0.
  if (!GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user)) return 0;
  return seconds_of(kernel, user);
}

void end_process_now(int status) {
  // No destructors, exit handlers or flushing of C streams run, so a last message must go through
  // write_unbuffered. It also works while the main thread is suspended and may hold locks that an
  // ordinary exit would wait for.
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
  // TerminateProcess does not return for the process itself.
  ExitProcess(static_cast<UINT>(status));
}

void write_unbuffered(int fd, std::string_view text) {
  HANDLE handle = handle_of(fd);
  if (handle == INVALID_HANDLE_VALUE || handle == nullptr) return;
  // The console streams are in text mode, as everything else printed there. Nothing is
  // allocated: the thread that handles Ctrl-C writes here while the program is stopped.
  const bool console = fd == 1 || fd == 2;
  while (!text.empty()) {
    // On the console streams each LF goes out as CR LF: "a\nb" is written as "a", CR LF and "b".
    // Other descriptors get the text in one piece, unchanged.
    std::size_t line = console ? text.find('\n') : std::string_view::npos;
    std::string_view piece = text.substr(0, line);
    DWORD written = 0;
    if (!piece.empty())
      WriteFile(handle, piece.data(), static_cast<DWORD>(piece.size()), &written, nullptr);
    if (line == std::string_view::npos) return;
    WriteFile(handle, "\r\n", 2, &written, nullptr);
    text.remove_prefix(line + 1);
  }
}

// ---- Interrupts ----

namespace {

// Held by the program while an interrupt must wait; the handler's thread takes it before it
// acts, and never lets it go.
struct InterruptLock {
  InterruptLock() { InitializeCriticalSection(&section); }
  // A critical section may be entered again by the thread that has it, so nested holds work if
  // each is let go once.
  CRITICAL_SECTION section;
  // Atomic because the program's thread sets it while the handler's thread may read it. Null means
  // that there is nothing to do before the process ends.
  std::atomic<InterruptAction> action{nullptr};
  HANDLE program = nullptr;  // the thread that runs the program's work
};

InterruptLock& interrupt_lock() {
  // Made on first use, so the section is ready whichever function here is called first.
  static InterruptLock instance;
  return instance;
}

BOOL WINAPI on_console_event(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      break;
    default:
      // Tells the system to go on to the next handler.
      return FALSE;
  }
  InterruptLock& lock = interrupt_lock();
  // Entered before the thread is suspended. The other order could freeze the program while it
  // holds the section, and this thread would then wait for ever.
  EnterCriticalSection(&lock.section);
  // The program stops where it is, as a signal would stop it: its console read returns on
  // Ctrl-C, and it must not go on to report that.
  if (lock.program != nullptr) SuspendThread(lock.program);
  // Runs on the system's handler thread with the program suspended, so it must not wait for a lock
  // that the program may hold; that includes the heap's.
  if (InterruptAction action = lock.action.load()) action();
  // The status of a console program that Ctrl-C ends.
  end_process_now(static_cast<int>(STATUS_CONTROL_C_EXIT));
}

}  // namespace

void catch_interrupts(InterruptAction action) {
  InterruptLock& lock = interrupt_lock();
  // Stored before the handler is registered, so that an interrupt arriving at once finds its
  // action.
  lock.action = action;
  // GetCurrentThread gives a pseudo-handle that means "the calling thread" wherever it is used;
  // the handler would suspend itself with it. The duplicate is a real handle to the first thread
  // that calls this function.
  if (lock.program == nullptr)
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &lock.program,
                    THREAD_SUSPEND_RESUME, FALSE, 0);
  SetConsoleCtrlHandler(on_console_event, TRUE);
}

void release_interrupts() {
  // The handler is removed before its action is cleared. The thread handle is kept for the next
  // catch_interrupts.
  SetConsoleCtrlHandler(on_console_event, FALSE);
  interrupt_lock().action = nullptr;
}

void hold_interrupts() {
  // An interrupt that comes now waits in on_console_event until let_go_interrupts, and then ends
  // the program.
  EnterCriticalSection(&interrupt_lock().section);
}

void let_go_interrupts() {
  // Must run on the thread that called hold_interrupts, since a critical section belongs to its
  // thread.
  LeaveCriticalSection(&interrupt_lock().section);
}

namespace {

// The watchdog thread looks at the main thread's processor time every tenth of a second;
// arming and disarming only read that thread's time and change a few numbers, so that every
// search can afford them. `generation` is odd while they change.
constexpr DWORD k_watch_interval_ms = 100;

struct ProcessorTimeAlarm {
  std::atomic<unsigned> generation{0};
  // The processor time allowed since `started`; zero means disarmed.
  std::atomic<long long> microseconds{0};
  // The watched thread's own processor time, in seconds, at the moment of arming.
  std::atomic<double> started{0};
  std::atomic<void (*)()> action{nullptr};
  // Set once, before the watchdog thread is created, and not changed again, so it need not be
  // atomic.
  HANDLE watched = nullptr;
};

ProcessorTimeAlarm& alarm_state() {
  static ProcessorTimeAlarm instance;
  return instance;
}

double thread_seconds(HANDLE thread) {
  FILETIME created, ended, kernel, user;
  // A failed query reads as no time used, so the watchdog does not fire because of it.
  if (!GetThreadTimes(thread, &created, &ended, &kernel, &user)) return 0;
  return seconds_of(kernel, user);
}

DWORD WINAPI watch_processor_time(void*) {
  ProcessorTimeAlarm& alarm = alarm_state();
  for (;;) {
    Sleep(k_watch_interval_ms);
    unsigned before = alarm.generation.load();
    long long microseconds = alarm.microseconds.load();
    double started = alarm.started.load();
    // An odd generation, or one that changed during the reads, means that the three values may
    // belong to different alarms. This round is skipped and the next wake looks again.
    if ((before & 1) != 0 || before != alarm.generation.load() || microseconds == 0) continue;
    if ((thread_seconds(alarm.watched) - started) * 1e6 >= static_cast<double>(microseconds)) {
      // Called on the watchdog's thread while the main thread runs on. Nothing here disarms the
      // alarm, so an action that returned would be called again at the next wake.
      if (auto action = alarm.action.load()) action();
    }
  }
}

}  // namespace

long long set_processor_time_alarm(long long microseconds, void (*on_alarm)()) {
  ProcessorTimeAlarm& alarm = alarm_state();
  // The first arming chooses the calling thread as the one to watch and starts the watchdog, which
  // then lives as long as the process. Disarming alone never starts it.
  if (microseconds > 0 && alarm.watched == nullptr) {
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &alarm.watched,
                    THREAD_QUERY_INFORMATION, FALSE, 0);
    HANDLE watchdog = CreateThread(nullptr, 0, watch_processor_time, nullptr, 0, nullptr);
    // Closing the handle does not end the thread; it only gives up a reference that nobody needs.
    if (watchdog != nullptr) CloseHandle(watchdog);
  }
  // Taken from the calling thread, while the watchdog compares it with `watched`. Arming must
  // therefore stay on the thread that armed first.
  const double now = thread_seconds(GetCurrentThread());
  long long left = 0;
  // What remains of the alarm being replaced: armed with 1,000,000 and 0.25 seconds used, 750,000
  // are left. One that is overdue gives 0, as does none at all.
  if (long long armed = alarm.microseconds.load(); armed > 0) {
    const auto used = static_cast<long long>((now - alarm.started.load()) * 1e6);
    left = std::max(0LL, armed - used);
  }
  // Makes the generation odd until the second increment, so that the watchdog ignores the values
  // in between. The assignments must stay between the two.
  alarm.generation.fetch_add(1);
  if (microseconds > 0) alarm.action = on_alarm;
  alarm.started = now;
  alarm.microseconds = microseconds;
  alarm.generation.fetch_add(1);
  return left;
}

// ---- The console ----

namespace {

HANDLE stream_handle(ConsoleStream stream) {
  switch (stream) {
    case ConsoleStream::Input:
      return GetStdHandle(STD_INPUT_HANDLE);
    case ConsoleStream::Output:
      return GetStdHandle(STD_OUTPUT_HANDLE);
    case ConsoleStream::Error:
      return GetStdHandle(STD_ERROR_HANDLE);
  }
  // Reached only by a value outside the enumeration; the console calls then fail, which the
  // callers report as "no console".
  return INVALID_HANDLE_VALUE;
}

}  // namespace

bool is_terminal(ConsoleStream stream) {
  DWORD mode;
  // The query succeeds only for a console, so a file or a pipe gives false.
  return GetConsoleMode(stream_handle(stream), &mode) != 0;
}

bool output_and_error_are_one() {
  HANDLE out = stream_handle(ConsoleStream::Output), err = stream_handle(ConsoleStream::Error);
  // From the cheapest test to the dearest: the same handle, both on the console, the same file on
  // disk. The last catches two separate handles to one file.
  if (out == err) return true;
  if (is_terminal(ConsoleStream::Output) && is_terminal(ConsoleStream::Error)) return true;
  BY_HANDLE_FILE_INFORMATION a, b;
  // A stream that cannot be identified counts as separate.
  if (!GetFileInformationByHandle(out, &a) || !GetFileInformationByHandle(err, &b)) return false;
  return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

bool understands_line_erasing(ConsoleStream stream) {
  HANDLE console = stream_handle(stream);
  DWORD mode;
  if (!GetConsoleMode(console, &mode)) return false;
  // Not a mere question: where the mode is off it is switched on and stays on. A console that
  // refuses it would print the escape sequences as text, so the answer is then false.
  return (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 ||
         SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

int terminal_columns(ConsoleStream stream) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(stream_handle(stream), &info)) return 0;
  // Both edges are inclusive: Left 0 and Right 119 give 120 columns. This is the visible window,
  // not the wider buffer behind it, and 0 means that there is no console.
  return info.srWindow.Right - info.srWindow.Left + 1;
}

}  // namespace tazel
