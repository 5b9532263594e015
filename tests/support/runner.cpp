/*
 * Runs the program under test as a child process and collects its output and exit status, with
 * helpers for the files and folders around it. run_tazel builds the arguments and environment,
 * forks, lets exchange serve the three pipes, and then waits for the child. in_dir and with_faults
 * only prepare the RunOptions it takes, so they can be combined. read_fault_counts reads what the
 * preloaded library left behind once such a run is over.
 */
#include "support/runner.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "support/fault_shim.h"

extern char** environ;

namespace tazel::testing {

TempDir::TempDir() {
  std::random_device random;
  auto base = std::filesystem::temp_directory_path();
  for (;;) {
    path_ = base / ("tazel-test-" + std::to_string(random()));
    // create_directory returns false when the name is already taken, and another number is then
    // tried; other errors throw.
    if (std::filesystem::create_directory(path_)) break;
  }
}

TempDir::~TempDir() {
  // A destructor must not throw, so errors go into this variable. The owner's rights come back
  // first because a test may have removed them, and a folder without write permission cannot be
  // emptied.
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
  // Also catches a failed open, since writing to a stream that did not open leaves it in a failed
  // state.
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream content;
  // For an empty file this sets the fail state of content, but str() still returns the empty text.
  content << in.rdbuf();
  return content.str();
}

// The current directory belongs to the whole process, so relative paths change their meaning
// everywhere while this object lives.
ScopedCwd::ScopedCwd(const std::filesystem::path& dir)
    : previous_(std::filesystem::current_path()) {
  std::filesystem::current_path(dir);
}

ScopedCwd::~ScopedCwd() {
  std::filesystem::current_path(previous_);
}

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

// Feeds `input` to `in_fd` and drains both output pipes until the child closes them.
void exchange(int in_fd, int out_fd, int err_fd, const std::string& input, RunResult& result) {
  std::size_t written = 0;
  // Closing at once gives the child an end of file instead of leaving it waiting for input.
  if (input.empty()) {
    ::close(in_fd);
    in_fd = -1;
  }
  char buffer[65536];
  while (out_fd >= 0 || err_fd >= 0) {
    // Both outputs are watched together, because a child blocked on one full pipe would never
    // finish writing the other. poll skips negative descriptors, so a closed pipe keeps its place
    // in the array.
    pollfd fds[3] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}, {in_fd, POLLOUT, 0}};
    // An interrupted poll is simply tried again.
    if (::poll(fds, 3, -1) < 0) continue;
    for (int k = 0; k < 2; ++k) {
      if (fds[k].fd < 0 || fds[k].revents == 0) continue;
      ssize_t n = ::read(fds[k].fd, buffer, sizeof buffer);
      // At end of file read returns 0; the descriptor becomes -1, and the loop ends when both
      // have.
      if (n <= 0) {
        ::close(fds[k].fd);
        (k == 0 ? out_fd : err_fd) = -1;
      } else {
        (k == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(n));
      }
    }
    if (in_fd >= 0 && fds[2].revents != 0) {
      ssize_t n = ::write(in_fd, input.data() + written, input.size() - written);
      if (n > 0) written += static_cast<std::size_t>(n);
      // A failed write means the child no longer reads its input, so the rest is dropped.
      if (n <= 0 || written == input.size()) {
        ::close(in_fd);
        in_fd = -1;
      }
    }
  }
  if (in_fd >= 0) ::close(in_fd);
}

}  // namespace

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
  // argv0 changes only the name the child sees; the file that is run stays `program`, and execve
  // does not search PATH for it.
  std::vector<std::string> argv_texts{options.argv0.empty() ? program : options.argv0};
  argv_texts.insert(argv_texts.end(), args.begin(), args.end());
  // The strings and pointer arrays are built before the fork, so the child has nothing left to
  // allocate before execve.
  std::vector<std::string> env_texts = child_environment(options);
  std::vector<char*> argv = c_strings(argv_texts);
  std::vector<char*> envp = c_strings(env_texts);

  int in_pipe[2], out_pipe[2], err_pipe[2];
  if (::pipe(in_pipe) != 0 || ::pipe(out_pipe) != 0 || ::pipe(err_pipe) != 0)
    throw std::runtime_error("pipe failed");
  ::signal(SIGPIPE, SIG_IGN);
  // With SIGPIPE ignored, a child that exits without reading its input causes a failed write in
  // exchange and does not end the test process. The setting survives execve, so the program starts
  // with it too.
  pid_t child = ::fork();
  if (child == 0) {
    ::dup2(in_pipe[0], 0);
    ::dup2(out_pipe[1], 1);
    ::dup2(err_pipe[1], 2);
    // A child that kept its copy of the write end of in_pipe would never see the end of its input.
    for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]})
      ::close(fd);
    if (!options.cwd.empty() && ::chdir(options.cwd.c_str()) != 0) ::_exit(126);
    if (options.unprivileged && ::geteuid() == 0) {
      const gid_t nogroup = 65534;
      const uid_t nobody = 65534;
      // The groups go first, since after setuid the process no longer has the right to change
      // them.
      if (::setgroups(0, nullptr) != 0 || ::setgid(nogroup) != 0 || ::setuid(nobody) != 0)
        ::_exit(125);
    }
    ::execve(program.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(in_pipe[0]);
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  RunResult result;
  // The output is drained before waitpid, because a child blocked on a full pipe would never exit.
  exchange(in_pipe[1], out_pipe[0], err_pipe[0], options.input, result);
  int status = 0;
  ::waitpid(child, &status, 0);
  // An exit code is passed on as it is, and death by a signal gives 128 plus its number, so
  // SIGKILL shows as 137. The child's own setup failures appear as 125, 126 and 127.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

RunOptions with_faults(RunOptions options, const FaultPlan& plan) {
  auto& env = options.env;
  env["LD_PRELOAD"] = TAZEL_FAULT_SHIM_PATH;
  const char* asan = std::getenv("ASAN_OPTIONS");
  std::string asan_options = asan == nullptr ? "" : std::string(asan) + ":";
  // AddressSanitizer stops a program when another library is loaded ahead of its runtime, which
  // preloading does, so that check is turned off. Options already in the environment are kept in
  // front, separated by a colon.
  env["ASAN_OPTIONS"] = asan_options + "verify_asan_link_order=0";
  // Empty values are left out, so the number and error are passed on only together with an
  // operation.
  auto set = [&](const char* name, const std::string& value) {
    if (!value.empty()) env[name] = value;
  };
  set(k_fault_op, plan.fail);
  set(k_fault_at, plan.fail.empty() ? "" : std::to_string(plan.fail_at));
  set(k_fault_errno, plan.fail.empty() ? "" : plan.error);
  set(k_kill_op, plan.kill_after);
  set(k_kill_at, plan.kill_after.empty() ? "" : std::to_string(plan.kill_at));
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
