#include "support/runner.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <random>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "base/paths.h"
#include "support/fault_shim.h"
#include "support/pty.h"

extern char** environ;

namespace tazel::testing {

TempDir::TempDir() {
  std::random_device random;
  auto base = std::filesystem::temp_directory_path();
  for (;;) {
    path_ = base / ("tazel-test-" + std::to_string(random()));
    if (std::filesystem::create_directory(path_)) break;
  }
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

void write_file(const std::string& path, const std::string& bytes) {
  std::filesystem::path p(path);
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

ScopedCwd::ScopedCwd(const std::filesystem::path& dir)
    : previous_(std::filesystem::current_path()) {
  std::filesystem::current_path(dir);
  forget_directory_listings();
}

ScopedCwd::~ScopedCwd() {
  std::filesystem::current_path(previous_);
  forget_directory_listings();
}

namespace {

std::vector<std::string> child_environment(const RunOptions& options) {
  std::map<std::string, std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry(*e);
    auto eq = entry.find('=');
    if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  for (const auto& name : options.unset_env) env.erase(name);
  for (const auto& [name, value] : options.env) env[name] = value;
  std::vector<std::string> result;
  for (const auto& [name, value] : env) result.push_back(name + "=" + value);
  return result;
}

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
void exchange(Ends ends, const RunOptions& options, pid_t child, RunResult& result) {
  std::string input = options.terminal.input ? "" : options.input;
  if (input.empty()) close_end(ends.in);
  Typist typist(options);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.timeout_seconds);
  while (ends.out >= 0 || ends.err >= 0 || ends.terminal >= 0) {
    std::string& keys = typist.pending(options.terminal.output ? result.terminal : result.out);
    pollfd fds[4] = {{ends.out, POLLIN, 0},
                     {ends.err, POLLIN, 0},
                     {ends.in, POLLOUT, 0},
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
    if (ends.in >= 0 && fds[2].revents != 0 && (!feed(ends.in, input) || input.empty()))
      close_end(ends.in);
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

std::string tazel_path() {
  return TAZEL_BINARY_PATH;
}

RunResult run_tazel(const std::vector<std::string>& args, const RunOptions& options) {
  std::string program = options.program.empty() ? tazel_path() : options.program;
  std::vector<std::string> argv_texts{options.argv0.empty() ? program : options.argv0};
  argv_texts.insert(argv_texts.end(), args.begin(), args.end());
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
    if (options.unprivileged && ::geteuid() == 0) {
      const gid_t nogroup = 65534;
      const uid_t nobody = 65534;
      if (::setgroups(0, nullptr) != 0 || ::setgid(nogroup) != 0 || ::setuid(nobody) != 0)
        ::_exit(125);
    }
    ::execve(program.c_str(), argv.data(), envp.data());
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
  exchange(ends, options, child, result);
  int status = 0;
  ::waitpid(child, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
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

std::map<std::string, int> read_fault_counts(const std::string& counts_file) {
  std::istringstream in(read_file(counts_file));
  std::map<std::string, int> counts;
  std::string name;
  int count = 0;
  while (in >> name >> count) counts[name] = count;
  return counts;
}

}  // namespace tazel::testing
