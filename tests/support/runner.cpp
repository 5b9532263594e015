#include "support/runner.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "support/fault_shim.h"
#include "support/pty.h"

extern char** environ;

namespace tazel::testing {

namespace {

std::vector<std::string> child_environment(const RunOptions& options) {
  std::map<std::string, std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry(*e);
    auto eq = entry.find('=');
    if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  // Removals come before additions, so a name in both lists ends up set. The map keeps one entry
  // per name, which lets a test replace an inherited value.
  for (const auto& name : options.unset_env) env.erase(name);
  for (const auto& [name, value] : options.env) env[name] = value;
  std::vector<std::string> result;
  for (const auto& [name, value] : env) result.push_back(name + "=" + value);
  return result;
}

// The pointers refer to the strings in texts, which must outlive them and stay unchanged. execve
// needs the null at the end.
std::vector<char*> c_strings(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (auto& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// The test's ends of the child's streams; -1 where a stream is not there or has closed.
struct Ends {
  int in = -1;
  int out = -1;
  int err = -1;
  int terminal = -1;
};

// What is typed on the terminal, in order: the input first, then each keystroke once
// standard output has shown what it waits for.
class Typist {
 public:
  Typist(const RunOptions& options) : typed_(options.typed) {
    if (options.terminal.input) pending_ = options.input;
  }
  // The bytes to type now, given what the terminal has shown.
  std::string& pending(const std::string& shown) {
    while (next_ < typed_.size()) {
      auto at = shown.find(typed_[next_].after, seen_);
      if (at == std::string::npos) break;
      seen_ = at + typed_[next_].after.size();
      pending_ += typed_[next_++].keys;
    }
    return pending_;
  }

 private:
  std::vector<Keystrokes> typed_;
  std::size_t next_ = 0;
  std::size_t seen_ = 0;
  std::string pending_;
};

void close_end(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Reads what is there on `fd` into `into`; closes it at its end.
void drain(int& fd, std::string& into) {
  char buffer[65536];
  ssize_t n = ::read(fd, buffer, sizeof buffer);
  if (n < 0 && errno == EINTR) return;
  if (n <= 0)
    close_end(fd);
  else
    into.append(buffer, static_cast<std::size_t>(n));
}

// Writes what it can of `bytes` to `fd`, dropping what was written; false when it failed.
bool feed(int fd, std::string& bytes) {
  ssize_t n = ::write(fd, bytes.data(), bytes.size());
  if (n <= 0) return errno == EINTR || errno == EAGAIN;
  bytes.erase(0, static_cast<std::size_t>(n));
  return true;
}

// Feeds the input, types on the terminal and drains every output until the child closes
// them, or until the deadline, when the child is killed.
// The console's CR LF line ends as LF again: the one change text mode makes there.
std::string without_console_line_ends(const std::string& text) {
  std::string lines;
  lines.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    lines.push_back(text[i]);
  }
  return lines;
}

// Whether the time has come to send the run its Ctrl-C (options.interrupt_after).
bool interrupt_due(const RunOptions& options, const std::string& out, bool console_crlf) {
  if (options.interrupt_after.empty()) return false;
  const std::string shown = console_crlf ? without_console_line_ends(out) : out;
  return shown.find(options.interrupt_after) != std::string::npos;
}

void exchange(Ends ends, const RunOptions& options, pid_t child, bool console_crlf,
              RunResult& result) {
  std::string input = options.terminal.input ? "" : options.input;
  // Until the interrupt, standard input stays open: the run waits at its question.
  bool hold_input = !options.interrupt_after.empty();
  if (input.empty() && !hold_input) close_end(ends.in);
  Typist typist(options);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.timeout_seconds);
  while (ends.out >= 0 || ends.err >= 0 || ends.terminal >= 0) {
    std::string& keys = typist.pending(options.terminal.output ? result.terminal : result.out);
    pollfd fds[4] = {{ends.out, POLLIN, 0},
                     {ends.err, POLLIN, 0},
                     {ends.in, static_cast<short>(input.empty() ? 0 : POLLOUT), 0},
                     {ends.terminal, static_cast<short>(POLLIN | (keys.empty() ? 0 : POLLOUT)), 0}};
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      ::kill(child, SIGKILL);
      break;
    }
    if (::poll(fds, 4, static_cast<int>(left.count())) < 0) continue;
    if (fds[0].revents != 0) drain(ends.out, result.out);
    if (fds[1].revents != 0) drain(ends.err, result.err);
    if (ends.in >= 0 && fds[2].revents != 0 &&
        (!feed(ends.in, input) || (input.empty() && !hold_input)))
      close_end(ends.in);
    // Standard input stays open after the Ctrl-C too: Wine hands it to the program's console
    // handler on a thread of its own, and an input closed at once would let the question
    // read its end first.
    if (hold_input && interrupt_due(options, result.out, console_crlf)) {
      ::kill(child, SIGINT);
      hold_input = false;
    }
    if (ends.terminal >= 0 && (fds[3].revents & POLLOUT) != 0) feed(ends.terminal, keys);
    // A terminal whose other side has closed reports EIO.
    if (ends.terminal >= 0 && (fds[3].revents & (POLLIN | POLLHUP | POLLERR)) != 0)
      drain(ends.terminal, result.terminal);
  }
  for (int* fd : {&ends.in, &ends.out, &ends.err, &ends.terminal}) close_end(*fd);
}

}  // namespace

RunOptions on_terminal(RunOptions options, const std::string& streams) {
  options.terminal.input = streams.find("in") != std::string::npos;
  options.terminal.output = streams.find("out") != std::string::npos;
  options.terminal.error = streams.find("err") != std::string::npos;
  return options;
}

RunOptions in_dir(const TempDir& dir, const std::string& term) {
  RunOptions options;
  options.cwd = dir.path().string();
  options.env["TERM"] = term;
  return options;
}

namespace {

std::string hex(const std::string& bytes) {
  static constexpr char k_digits[] = "0123456789abcdef";
  std::string text;
  for (unsigned char c : bytes) {
    text.push_back(k_digits[c >> 4]);
    text.push_back(k_digits[c & 15]);
  }
  return text;
}

bool has_high_bytes(const std::vector<std::string>& words) {
  for (const std::string& word : words)
    for (unsigned char c : word)
      if (c >= 128) return true;
  return false;
}

// The command line of one run: the built program and its arguments, or the wrapper with the
// Windows program, started through the launcher when it runs under another name or takes
// bytes above 127 (support/launcher_windows.cpp).
std::vector<std::string> command_words(const std::vector<std::string>& args,
                                       const RunOptions& options) {
  std::vector<std::string> words;
  if (!options.program.empty() || !testing_windows_program()) {
    std::string program = options.program.empty() ? TAZEL_BINARY_PATH : options.program;
    words = {options.argv0.empty() ? program : options.argv0};
    words.insert(words.end(), args.begin(), args.end());
    return words;
  }
  const WindowsProgram& windows = windows_program();
  if (options.argv0.empty() && !has_high_bytes(args)) {
    words = {windows.wrapper, windows.program};
    words.insert(words.end(), args.begin(), args.end());
    return words;
  }
  const std::string program = wine_name(windows.program);
  words = {windows.wrapper, windows.launcher, program,
           hex(options.argv0.empty() ? program : options.argv0)};
  for (const std::string& arg : args) words.push_back(hex(arg));
  return words;
}

}  // namespace

namespace {

RunResult run_once(const std::vector<std::string>& args, const RunOptions& options) {
  std::vector<std::string> argv_texts = command_words(args, options);
  const bool wrapped = options.program.empty() && testing_windows_program();
  std::string program = wrapped ? argv_texts[0]
                        : options.program.empty() ? std::string(TAZEL_BINARY_PATH)
                                                  : options.program;
  std::vector<std::string> env_texts = child_environment(options);
  std::vector<char*> argv = c_strings(argv_texts);
  std::vector<char*> envp = c_strings(env_texts);

  int in_pipe[2], out_pipe[2], err_pipe[2];
  if (::pipe(in_pipe) != 0 || ::pipe(out_pipe) != 0 || ::pipe(err_pipe) != 0)
    throw std::runtime_error("pipe failed");
  std::optional<PseudoTerminal> terminal;
  if (options.terminal.any()) terminal.emplace();
  ::signal(SIGPIPE, SIG_IGN);
  pid_t child = ::fork();
  if (child == 0) {
    int tty = terminal ? terminal->attach_in_child() : -1;
    if (terminal && tty < 0) ::_exit(124);
    ::dup2(options.terminal.input ? tty : in_pipe[0], 0);
    ::dup2(options.terminal.output ? tty : out_pipe[1], 1);
    ::dup2(options.terminal.error ? tty : err_pipe[1], 2);
    for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1], tty})
      if (fd > 2) ::close(fd);
    if (!options.cwd.empty() && ::chdir(options.cwd.c_str()) != 0) ::_exit(126);
    if (options.unprivileged && !wrapped && ::geteuid() == 0) {
      const gid_t nogroup = 65534;
      const uid_t nobody = 65534;
      if (::setgroups(0, nullptr) != 0 || ::setgid(nogroup) != 0 || ::setuid(nobody) != 0)
        ::_exit(125);
    }
    ::execve(program.c_str(), argv.data(), envp.data());
    const char* why = std::strerror(errno);
    for (const char* part : {"cannot start the program: ", why, "\n"})
      if (::write(2, part, std::strlen(part)) < 0) break;
    ::_exit(127);
  }
  ::close(in_pipe[0]);
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  Ends ends{in_pipe[1], out_pipe[0], err_pipe[0], terminal ? terminal->release() : -1};
  // Streams on the terminal leave their pipes unused.
  if (options.terminal.input) close_end(ends.in);
  if (options.terminal.output) close_end(ends.out);
  if (options.terminal.error) close_end(ends.err);
  RunResult result;
  exchange(ends, options, child, wrapped, result);
  int status = 0;
  ::waitpid(child, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  if (wrapped) {
    result.out = without_console_line_ends(result.out);
    result.err = without_console_line_ends(result.err);
    result.terminal = without_console_line_ends(result.terminal);
  }
  return result;
}

}  // namespace

// Under heavy parallel load Wine now and then ends a start at once, before the program has
// printed anything (tazel always prints): such a run is made again, up to three times.
RunResult run_tazel(const std::vector<std::string>& args, const RunOptions& options) {
  const bool wrapped = options.program.empty() && testing_windows_program();
  RunResult result = run_once(args, options);
  for (int attempt = 1; wrapped && attempt < 3 && result.status != 0 && result.out.empty() &&
                        result.err.empty() && result.terminal.empty();
       ++attempt)
    result = run_once(args, options);
  return result;
}

std::string fault_shim_path() { return TAZEL_FAULT_SHIM_PATH; }

RunOptions with_faults(RunOptions options, const FaultPlan& plan) {
  auto& env = options.env;
  env["LD_PRELOAD"] = TAZEL_FAULT_SHIM_PATH;
  const char* asan = std::getenv("ASAN_OPTIONS");
  std::string asan_options = asan == nullptr ? "" : std::string(asan) + ":";
  env["ASAN_OPTIONS"] = asan_options + "verify_asan_link_order=0";
  auto set = [&](const char* name, const std::string& value) {
    if (!value.empty()) env[name] = value;
  };
  set(k_fault_op, plan.fail);
  set(k_fault_at, plan.fail.empty() ? "" : std::to_string(plan.fail_at));
  set(k_fault_errno, plan.fail.empty() ? "" : plan.error);
  set(k_fault_times, plan.fail.empty() ? "" : plan.fail_times);
  set(k_kill_op, plan.kill_after);
  set(k_kill_at, plan.kill_after.empty() ? "" : std::to_string(plan.kill_at));
  set(k_kill_signal, plan.kill_signal);
  set(k_fault_path, plan.path);
  set(k_fault_skip, plan.skip);
  set(k_fault_counts, plan.counts_file);
  return options;
}

// read_file throws when the file does not exist, as after a run that was killed before it could
// write one. A line "write 3" becomes counts["write"] = 3.
std::map<std::string, int> read_fault_counts(const std::string& counts_file) {
  std::istringstream in(read_file(counts_file));
  std::map<std::string, int> counts;
  std::string name;
  int count = 0;
  while (in >> name >> count) counts[name] = count;
  return counts;
}

}  // namespace tazel::testing
