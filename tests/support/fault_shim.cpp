// The fault-injection library described in fault_shim.h. It is plain C at heart: it runs
// inside the program before and after its static objects, so it uses no C++ library state.
#include "support/fault_shim.h"

#include <dlfcn.h>
#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

// The values index both the name table and the counters, so a new operation goes before
// OperationCount and needs its name at the same position.
enum Operation { Write, Fsync, Close, Rename, OperationCount };
const char* const k_operation_names[OperationCount] = {"write", "fsync", "close", "rename"};

struct Plan {
  bool ready = false;
  int fail_op = -1;
  long fail_at = 0;
  long fail_times = 1;  // negative: every one from fail_at on
  int fail_errno = EIO;
  int kill_op = -1;
  long kill_at = 0;
  int kill_signal = SIGKILL;
  const char* path = nullptr;
  const char* skip = nullptr;
  long counts[OperationCount] = {};
};

// The members start from constants, so the object is usable before any static constructor runs,
// when the first intercepted calls may already arrive.
Plan plan;

// Gives -1 for an unset or unknown name. No operation has that value, so the rule in question
// stays off.
int operation_named(const char* name) {
  if (name == nullptr) return -1;
  for (int op = 0; op < OperationCount; ++op) {
    if (strcmp(name, k_operation_names[op]) == 0) return op;
  }
  return -1;
}

// Unset or non-numeric text gives 0. Counting starts at 1, so a kill position of 0 never comes
// due.
long number_in(const char* variable) {
  const char* value = getenv(variable);
  return value == nullptr ? 0 : atol(value);
}

// Each wrapper calls this before using the plan; only the first call reads the environment.
void read_plan() {
  if (plan.ready) return;
  plan.ready = true;
  plan.fail_op = operation_named(getenv(tazel::testing::k_fault_op));
  plan.fail_at = number_in(tazel::testing::k_fault_at);
  const char* times = getenv(tazel::testing::k_fault_times);
  if (times != nullptr) plan.fail_times = strcmp(times, "all") == 0 ? -1 : atol(times);
  const char* error = getenv(tazel::testing::k_fault_errno);
  plan.fail_errno = error != nullptr && strcmp(error, "ENOSPC") == 0 ? ENOSPC : EIO;
  plan.kill_op = operation_named(getenv(tazel::testing::k_kill_op));
  plan.kill_at = number_in(tazel::testing::k_kill_at);
  const char* signal_name = getenv(tazel::testing::k_kill_signal);
  if (signal_name != nullptr && strcmp(signal_name, "INT") == 0) plan.kill_signal = SIGINT;
  if (signal_name != nullptr && strcmp(signal_name, "TERM") == 0) plan.kill_signal = SIGTERM;
  plan.path = getenv(tazel::testing::k_fault_path);
  if (plan.path != nullptr && plan.path[0] == '\0') plan.path = nullptr;
  plan.skip = getenv(tazel::testing::k_fault_skip);
  // strstr finds an empty text in every path, so an empty skip text would stop all counting; it is
  // treated as unset.
  if (plan.skip != nullptr && plan.skip[0] == '\0') plan.skip = nullptr;
}

// RTLD_NEXT looks up the definition that follows this library in search order. Calling the
// function by its plain name would lead back into the wrapper.
template <typename Function>
Function real(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

bool path_counts(const char* path) {
  // The skip text wins over the path text: with path "out" and skip "tmp", out/a.tmp does not
  // count.
  if (plan.skip != nullptr && strstr(path, plan.skip) != nullptr) return false;
  return plan.path == nullptr || strstr(path, plan.path) != nullptr;
}

// Needs an open descriptor, so it has to run before the real call in the case of close.
bool descriptor_counts(int fd) {
  struct stat info;
  if (fstat(fd, &info) != 0 || !(S_ISREG(info.st_mode) || S_ISDIR(info.st_mode))) return false;
  if (plan.path == nullptr && plan.skip == nullptr) return true;
  char link[64];
  char path[4096];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  // readlink does not terminate its result, so one byte is kept free for the NUL added below.
  ssize_t n = readlink(link, path, sizeof path - 1);
  if (n < 0) return false;
  path[n] = '\0';
  return path_counts(path);
}

// Counts the operation; true when it is the one to fail.
bool counts_and_fails(int op, bool counted) {
  if (!counted) return false;
  // Operations are counted even when no failure is planned for them, because the kill rule and the
  // final report use the same counters.
  long n = ++plan.counts[op];
  if (op != plan.fail_op || n < plan.fail_at) return false;
  // A start of 3 with 2 failures covers the third and fourth operations, since n must stay below
  // 5.
  return plan.fail_times < 0 || n < plan.fail_at + plan.fail_times;
}

// Relies on counts_and_fails having already counted this operation. The test for equality makes it
// fire at one position only.
void kill_if_due(int op, bool counted) {
  if (counted && op == plan.kill_op && plan.counts[op] == plan.kill_at)
    kill(getpid(), plan.kill_signal);
}

// Fails the call or makes it, then kills the process if this was the operation to kill at.
template <typename Call>
auto run_counted(int op, bool counted, Call call) -> decltype(call()) {
  if (counts_and_fails(op, counted)) {
    errno = plan.fail_errno;
    return -1;
  }
  auto result = call();
  kill_if_due(op, counted);
  return result;
}

// Runs as the library is unloaded at a normal exit; a process ended by SIGKILL leaves no counts.
__attribute__((destructor)) void write_counts() {
  const char* file = getenv(tazel::testing::k_fault_counts);
  if (file == nullptr) return;
  FILE* out = fopen(file, "w");
  if (out == nullptr) return;
  for (int op = 0; op < OperationCount; ++op)
    fprintf(out, "%s %ld\n", k_operation_names[op], plan.counts[op]);
  fclose(out);
}

}  // namespace

extern "C" {

ssize_t write(int fd, const void* bytes, size_t size) {
  // The real function is looked up on the first call and kept for later ones.
  static auto next = real<ssize_t (*)(int, const void*, size_t)>("write");
  read_plan();
  return run_counted(Write, descriptor_counts(fd), [&] { return next(fd, bytes, size); });
}

int fsync(int fd) {
  static auto next = real<int (*)(int)>("fsync");
  read_plan();
  return run_counted(Fsync, descriptor_counts(fd), [&] { return next(fd); });
}

int close(int fd) {
  static auto next = real<int (*)(int)>("close");
  read_plan();
  bool counted = descriptor_counts(fd);
  // The decision is taken before the descriptor is closed, but the real close is made either way.
  // That is why this wrapper does not use run_counted, which leaves out the real call on a
  // failure.
  bool fails = counts_and_fails(Close, counted);
  int result = next(fd);
  if (fails) {
    errno = plan.fail_errno;
    return -1;
  }
  kill_if_due(Close, counted);
  return result;
}

int rename(const char* from, const char* to) {
  static auto next = real<int (*)(const char*, const char*)>("rename");
  read_plan();
  // One matching name is enough: with "tmp" skipped and no path text set, renaming a.tmp to a
  // still counts because of the target.
  bool counted = path_counts(from) || path_counts(to);
  return run_counted(Rename, counted, [&] { return next(from, to); });
}

}  // extern "C"
