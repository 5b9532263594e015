// The platform layer on POSIX systems (Linux): no registry, /bin/sh for commands, flock for
// the game lock, signals for interrupts and for the processor-time alarm.
#include <dirent.h>
#include <fcntl.h>
#include <iconv.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "base/error.h"
#include "base/paths.h"
#include "base/platform.h"

namespace tazel {

// Wraps POSIX calls so that callers see plain values: most file functions return 0 or the errno of
// the failed call and hand results out through reference parameters. A descriptor comes from
// open_descriptor or create_unique_file, passes through the read, write, sync and lock functions,
// and ends in close_descriptor. The interrupt functions and their signal handler share one static
// record; release_interrupts puts back the handlers that catch_interrupts saved there, so it
// belongs after it. The processor-time alarm keeps its callback in a global that its own handler
// reads.
std::optional<std::string> registry_default_value(const std::string&) {
  return std::nullopt;
}

const char* viewer_program() {
  return "xdg-open";
}

std::string interpreter_command_line(const std::string& command) {
  return command;
}

bool file_system_ignores_case() {
  return false;
}

bool is_reserved_file_name(std::string_view) {
  return false;
}

EncodingOutcome convert_encoding(std::string_view text, const std::string& from,
                                 const std::string& to, std::string& converted,
                                 std::size_t& failed_at) {
  iconv_t conversion = ::iconv_open(to.c_str(), from.c_str());
  if (conversion == reinterpret_cast<iconv_t>(-1)) return EncodingOutcome::UnknownCharset;
  converted.clear();
  // iconv takes a non-const input pointer on some systems; it never writes through it.
  char* in = const_cast<char*>(text.data());
  std::size_t in_left = text.size();
  char block[16384];
  EncodingOutcome outcome = EncodingOutcome::Converted;
  // The input, then a flush of any shift state the output keeps.
  for (bool flushing = false;;) {
    char* out = block;
    std::size_t out_left = sizeof block;
    const std::size_t result = flushing ? ::iconv(conversion, nullptr, nullptr, &out, &out_left)
                                        : ::iconv(conversion, &in, &in_left, &out, &out_left);
    // Appended before the result is looked at, because a call that stops early has still written
    // valid output up to that point.
    converted.append(block, static_cast<std::size_t>(out - block));
    if (result != static_cast<std::size_t>(-1)) {
      if (flushing) break;
      flushing = true;
      continue;
    }
    // The block is full but the text is not at fault: iconv has moved `in` and `in_left` past what
    // it converted, so the next round goes on from there with an empty block.
    if (errno == E2BIG) continue;
    // EILSEQ: a sequence invalid in `from` or without a place in `to`; EINVAL: the text
    // ends inside a sequence.
    failed_at = static_cast<std::size_t>(in - text.data());
    outcome = EncodingOutcome::InvalidText;
    break;
  }
  ::iconv_close(conversion);
  return outcome;
}

bool exists_as_spelled(const std::string& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0;
}

int run_command(const std::string& command) {
  // Text still in stdio buffers is written out first, so that it appears before whatever the
  // command prints.
  std::fflush(nullptr);
  int status = std::system(command.c_str());
  // The command may have created or removed files behind the listing cache.
  forget_directory_listings();
  if (status == -1) throw SystemError(errno, command);
  // A normal exit gives its code, 0 to 255; a shell ended by a signal has no exit code and gives
  // -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// ---- Files and folders ----

namespace {

FileKind kind_of(mode_t mode) {
  if (S_ISREG(mode)) return FileKind::Regular;
  if (S_ISDIR(mode)) return FileKind::Directory;
  if (S_ISLNK(mode)) return FileKind::Link;
  return FileKind::Other;
}

mode_t process_umask() {
  // The umask can only be read by setting it, so it is zeroed and put back at once. This happens
  // on the first call only; a umask changed later is not noticed.
  static const mode_t mask = [] {
    mode_t current = ::umask(0);
    ::umask(current);
    return current;
  }();
  return mask;
}

void fill_status(const struct stat& info, FileStatus& status) {
  status.kind = kind_of(info.st_mode);
  status.size = info.st_size;
  // Keeps the permission, set-ID and sticky bits and drops the file type: 0100644 becomes 0644.
  status.permissions = info.st_mode & 07777;
  status.owner = info.st_uid;
  status.group = info.st_gid;
  status.device = info.st_dev;
  status.inode = info.st_ino;
}

}  // namespace

int file_status(const std::string& path, FileStatus& status, Links links) {
  struct stat info;
  int result = links == Links::Follow ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info);
  // On failure `status` keeps whatever the caller had in it.
  if (result != 0) return errno;
  fill_status(info, status);
  return 0;
}

int descriptor_status(int fd, FileStatus& status) {
  struct stat info;
  if (::fstat(fd, &info) != 0) return errno;
  fill_status(info, status);
  return 0;
}

int read_descriptor(int fd, char* buffer, std::size_t size, std::size_t& got) {
  for (;;) {
    ssize_t n = ::read(fd, buffer, size);
    // A signal that arrives before any data is no failure, so the read is tried again. A short
    // count is passed on as it is, so a caller that wants more must call until `got` is 0.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    got = static_cast<std::size_t>(n);
    return 0;
  }
}

int open_descriptor(const std::string& path, FileOpen how, int& fd) {
  switch (how) {
    case FileOpen::Read:
      fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      break;
    case FileOpen::CreateOrTruncate:
      fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
      break;
    case FileOpen::CreateOrAppend:
      fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
      break;
    case FileOpen::EmptyThenAppend:
      fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_TRUNC | O_CLOEXEC, 0666);
      break;
    case FileOpen::Truncate:
      fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
      break;
    case FileOpen::Lock:
      fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
      // flock works on a descriptor opened for reading too.
      if (fd < 0) fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      break;
  }
  // `fd` is set to -1 on failure. For Lock the error is that of the second, read-only attempt.
  return fd < 0 ? errno : 0;
}

int create_unique_file(const std::string& stem, std::string& path, int& fd) {
  std::string pattern = stem + "XXXXXX";
  // mkostemp overwrites the six X's in place, so the name is known only after the call. It creates
  // the file with mode 0600; give_attributes is what widens that.
  fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) return errno;
  path = pattern;
  return 0;
}

int write_descriptor(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    // A write that takes nothing would make this loop spin forever, so 0 is reported as EIO.
    if (n <= 0) return n < 0 ? errno : EIO;
    // After a partial write the loop goes on with the rest: if 6 of 10 bytes were taken, the next
    // call offers the last 4.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

int sync_descriptor(int fd) {
  return ::fsync(fd) == 0 ? 0 : errno;
}

void start_writeback(int fd) {
#ifdef __linux__
  ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
#else
  static_cast<void>(fd);
#endif
}

int close_descriptor(int fd) {
  return ::close(fd) == 0 ? 0 : errno;
}

int lock_descriptor(int fd) {
  // Only an interrupted call is repeated. The lock belongs to this opening of the file, so a
  // second, separate open of it in the same process is refused too.
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

// For a replaced file the owner is set before the mode, because changing the owner can clear the
// set-ID bits that fchmod then restores.
void give_attributes(int fd, const FileStatus* old) {
  // fchmod does not apply the umask by itself, so it is taken off by hand: with umask 022 the new
  // file gets 0644.
  if (old == nullptr) {
    ::fchmod(fd, 0666 & ~process_umask());
    return;
  }
  // An owner that cannot be given leaves the file the run's own, which is no failure.
  if (::geteuid() == 0 && ::fchown(fd, old->owner, old->group) != 0) {
  }
  ::fchmod(fd, old->permissions);
}

int replace_file(const std::string& from, const std::string& to) {
  // Readers of `to` find either the old file or the new one. Both names must be on one file
  // system, or the call gives EXDEV.
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

bool open_files_can_be_replaced() { return true; }

int link_file(const std::string& existing, const std::string& name) {
  return ::link(existing.c_str(), name.c_str()) == 0 ? 0 : errno;
}

bool same_file(const std::string& a, const std::string& b) {
  // stat follows links, so a symbolic link and its target count as the same file; a path that
  // cannot be examined gives false.
  struct stat first, second;
  return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

int delete_file(const std::string& path) {
  return ::unlink(path.c_str()) == 0 ? 0 : errno;
}

int create_directory(const std::string& path) {
  return ::mkdir(path.c_str(), 0777) == 0 ? 0 : errno;
}

int directory_entries(const std::string& path, std::vector<std::string>& names) {
  DIR* dir = ::opendir(path.c_str());
  // From here on names are added to the end of `names`; what it already held stays.
  if (dir == nullptr) return errno;
  while (const dirent* entry = ::readdir(dir)) names.emplace_back(entry->d_name);
  ::closedir(dir);
  return 0;
}

int sync_directory(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  int result = ::fsync(fd);
  // Saved now because close may overwrite errno. The fsync error wins; a close error is reported
  // only when fsync succeeded.
  int error = errno;
  if (::close(fd) != 0 && result == 0) {
    result = -1;
    error = errno;
  }
  return result == 0 ? 0 : error;
}

const char* map_view(int fd, std::size_t size) {
  // The mapping stays valid after `fd` is closed. A `size` of 0 is refused by mmap, so an empty
  // file gives null.
  void* data = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  return data == MAP_FAILED ? nullptr : static_cast<const char*>(data);
}

void unmap_view(const char* data, std::size_t size) {
  ::munmap(const_cast<char*>(data), size);
}

int detach_view(const char* data, std::size_t size) {
  // The copy is built at an address of its own and only then moved over the view, so pointers into
  // the view stay good. `data` must be the start of the view, since the move needs a page
  // boundary.
  void* copy = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (copy == MAP_FAILED) return errno;
  std::memcpy(copy, data, size);
  ::mprotect(copy, size, PROT_READ);
  void* moved = ::mremap(copy, size, size, MREMAP_MAYMOVE | MREMAP_FIXED, const_cast<char*>(data));
  if (moved == MAP_FAILED) {
    const int error = errno;
    ::munmap(copy, size);
    return error;
  }
  return 0;
}

std::optional<std::string> link_target(const std::string& path) {
  struct stat info;
  if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return std::nullopt;
  std::string target(256, '\0');
  for (;;) {
    ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    if (n < 0) throw SystemError(errno, path);
    // readlink cuts a long target without saying so, so a result that fills the buffer is not
    // trusted. A 255-byte target is accepted in the first round; one of 256 bytes is read again
    // with 512.
    if (static_cast<std::size_t>(n) < target.size()) return target.substr(0, n);
    target.resize(target.size() * 2);
  }
}

std::optional<std::string> canonical_path(const std::string& path) {
  // realpath refuses an empty path, so that stands for the current folder. The null second
  // argument makes it allocate the result, which is freed below.
  char* real = ::realpath(path.empty() ? "." : path.c_str(), nullptr);
  if (real == nullptr) return std::nullopt;
  std::string canonical(real);
  std::free(real);
  return canonical;
}

bool is_absolute_path(const std::string& path) {
  return !path.empty() && path[0] == '/';
}

int current_folder(std::string& folder) {
  char buffer[PATH_MAX];
  if (::getcwd(buffer, sizeof buffer) == nullptr) return errno;
  folder = buffer;
  return 0;
}

int absolute_path(const std::string& path, std::string& absolute) {
  if (is_absolute_path(path)) {
    absolute = path;
    return 0;
  }
  char buffer[PATH_MAX];
  if (::getcwd(buffer, sizeof buffer) == nullptr) return errno;
  std::string cwd = buffer;
  // The root folder already ends in the separator: "/" and "a" give "/a", while "/home" and "a"
  // give "/home/a". Any "." or ".." in `path` is kept.
  absolute = (cwd == "/" ? "" : cwd) + "/" + path;
  return 0;
}

std::size_t root_length(const std::string& path) {
  return is_absolute_path(path) ? 1 : 0;
}

int allow_owner_write(const std::string& path) {
  std::string resolved = resolve_path(path);
  struct stat info;
  if (::stat(resolved.c_str(), &info) != 0) return errno;
  // Nothing is changed when the owner's write bit is already set; otherwise only that bit is
  // added, so 0444 becomes 0644.
  if ((info.st_mode & S_IWUSR) != 0) return 0;
  return ::chmod(resolved.c_str(), info.st_mode | S_IWUSR) == 0 ? 0 : errno;
}

int check_writable(const std::string& path) {
  // access judges by the real user and group, not the effective ones.
  return ::access(resolve_path(path).c_str(), W_OK) == 0 ? 0 : errno;
}

// ---- The process ----

int current_process_id() {
  return static_cast<int>(::getpid());
}

bool process_is_running(int pid) {
  // Signal 0 delivers nothing and only tests for the process. EPERM means it exists under another
  // user, so ESRCH alone counts as gone.
  return pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH;
}

double processor_seconds() {
  timespec now;
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

void end_process_now(int status) {
  ::_exit(status);
}

void write_unbuffered(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    // Any error drops the rest of the text, an interrupted write included.
    if (n <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

// ---- Interrupts ----

namespace {

// State shared by the interrupt functions and the handler: the cleanup to run, the handlers to put
// back, and the depth of nested holds with the signal mask from before the outermost one.
struct InterruptSignals {
  InterruptAction action = nullptr;
  struct sigaction previous_int {};
  struct sigaction previous_term {};
  int held = 0;
  sigset_t mask_before_holding{};
};

InterruptSignals& interrupt_signals() {
  // Built on first use. catch_interrupts asks for it before installing the handler, so the handler
  // finds it ready.
  static InterruptSignals instance;
  return instance;
}

sigset_t interrupt_set() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

// Only async-signal-safe calls from here on.
extern "C" void on_interrupt_signal(int signal) {
  if (InterruptAction action = interrupt_signals().action) action();
  // After the cleanup the signal is raised again under its default action, so that the parent
  // process sees a death by signal rather than an ordinary exit.
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  ::sigaction(signal, &default_action, nullptr);
  // A signal is blocked while its own handler runs, so without unblocking it the raise would stay
  // pending and the process would end through _exit, with 130 for SIGINT.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(signal);
  ::_exit(128 + signal);
}

}  // namespace

void catch_interrupts(InterruptAction action) {
  InterruptSignals& s = interrupt_signals();
  // Set before the handlers go in, so that an interrupt arriving in between already finds its
  // cleanup.
  s.action = action;
  struct sigaction handler {};
  handler.sa_handler = on_interrupt_signal;
  // Both signals are blocked during the handler, so a SIGTERM cannot break into the cleanup for a
  // SIGINT and start it a second time.
  handler.sa_mask = interrupt_set();
  ::sigaction(SIGINT, &handler, &s.previous_int);
  ::sigaction(SIGTERM, &handler, &s.previous_term);
}

void release_interrupts() {
  InterruptSignals& s = interrupt_signals();
  ::sigaction(SIGINT, &s.previous_int, nullptr);
  ::sigaction(SIGTERM, &s.previous_term, nullptr);
}

void hold_interrupts() {
  InterruptSignals& s = interrupt_signals();
  sigset_t set = interrupt_set();
  sigset_t before;
  ::sigprocmask(SIG_BLOCK, &set, &before);
  // Only the outermost hold saves the mask. An inner one sees both signals already blocked, and
  // saving that would leave them blocked after the last let-go.
  if (s.held++ == 0) s.mask_before_holding = before;
}

void let_go_interrupts() {
  InterruptSignals& s = interrupt_signals();
  // A signal that arrived during the hold is delivered here if the saved mask allows it. Each call
  // must match an earlier hold_interrupts.
  if (--s.held == 0) ::sigprocmask(SIG_SETMASK, &s.mask_before_holding, nullptr);
}

namespace {

// The pointer itself is volatile, so the handler reads the value last stored.
void (*volatile g_alarm_action)() = nullptr;

extern "C" void on_processor_time_alarm(int) {
  if (g_alarm_action != nullptr) g_alarm_action();
}

}  // namespace

long long set_processor_time_alarm(long long microseconds, void (*on_alarm)()) {
  // The handler is installed on the first call only; later calls just set the timer.
  static const bool installed = [] {
    struct sigaction action {};
    action.sa_handler = on_processor_time_alarm;
    sigemptyset(&action.sa_mask);
    return ::sigaction(SIGVTALRM, &action, nullptr) == 0;
  }();
  static_cast<void>(installed);
  constexpr long long k_second = 1000000;
  // Stored before the timer starts, so an alarm finds its action. Disarming leaves it in place.
  if (microseconds > 0) g_alarm_action = on_alarm;
  itimerval timer{};
  timer.it_value.tv_sec = static_cast<time_t>(microseconds / k_second);
  // 2500000 microseconds become 2 seconds and 500000 microseconds. The repeat interval stays zero,
  // so the alarm fires once.
  timer.it_value.tv_usec = static_cast<suseconds_t>(microseconds % k_second);
  itimerval old{};
  ::setitimer(ITIMER_VIRTUAL, &timer, &old);
  return old.it_value.tv_sec * k_second + old.it_value.tv_usec;
}

// ---- The console ----

bool is_terminal(ConsoleStream stream) {
  // The enumerators have the values of the standard descriptors 0, 1 and 2, so the cast gives the
  // descriptor.
  return ::isatty(static_cast<int>(stream)) == 1;
}

bool output_and_error_are_one() {
  struct stat out, err;
  if (::fstat(1, &out) != 0 || ::fstat(2, &err) != 0) return false;
  return out.st_dev == err.st_dev && out.st_ino == err.st_ino;
}

bool understands_line_erasing(ConsoleStream) {
  return true;
}

int terminal_columns(ConsoleStream stream) {
  struct winsize size {};
  // The call fails for anything but a terminal, and a terminal that does not know its size reports
  // 0 columns, so both cases give 0.
  if (::ioctl(static_cast<int>(stream), TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

}  // namespace tazel
