// Test helpers: a runner that starts the built program in a temporary directory
// (support/temp_dir.h) and captures what it prints.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/program.h"
#include "support/temp_dir.h"

namespace tazel::testing {

struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
  std::string terminal;  // what the terminal showed, when some streams were one
};

// Which of the program's standard streams are a pseudo-terminal (support/pty.h) rather than
// a pipe.
struct TerminalStreams {
  bool input = false;
  bool output = false;
  bool error = false;
  bool any() const { return input || output || error; }
};

// Keys typed on the terminal once standard output has shown `after` (past what earlier keys
// waited for).
struct Keystrokes {
  std::string after;
  std::string keys;
};

struct RunOptions {
  std::string cwd;
  std::string input;                       // given on standard input
  std::map<std::string, std::string> env;  // set on top of the environment
  std::vector<std::string> unset_env;      // removed from the environment
  std::string program;                     // path of the program; the built tazel
  std::string argv0;                       // position 0; the program path when empty
  // Run as the unprivileged user "nobody" when the tests run as the superuser, who may
  // write to any file: for tests of files the program must not be able to write. The
  // Windows program runs as it is: Wine gives a file that no one may write the read-only
  // attribute, which the program honours for the superuser too.
  bool unprivileged = false;
  // Streams on a terminal; `input` is then typed on it when standard input is one.
  TerminalStreams terminal;
  std::vector<Keystrokes> typed;
  // A run that has not ended after this many seconds is killed (status 128 + 9).
  int timeout_seconds = 120;
  // Ctrl-C from the console: SIGINT once standard output has shown this text, standard input
  // kept open until then (so the run can wait at a question). Wine hands SIGINT to the
  // Windows program as the console's Ctrl-C.
  std::string interrupt_after;
};

// Options that run the program in `dir`, with TERM set (to "xterm" by default, which keeps
// the usage text from pausing).
RunOptions in_dir(const TempDir& dir, const std::string& term = "xterm");

// `options` with the streams given on a terminal: "in", "out", "err" in any combination,
// such as "in,err".
RunOptions on_terminal(RunOptions options, const std::string& streams = "in,out,err");

RunResult run_tazel(const std::vector<std::string>& args, const RunOptions& options);

// What the fault shim (support/fault_shim.h) does to one run.
struct FaultPlan {
  std::string fail;           // the operation to fail: "write", "fsync", "close", "rename"
  int fail_at = 0;            // which one, from 1
  std::string error = "EIO";  // or "ENOSPC"
  std::string fail_times;     // how many fail from fail_at on: a number, or "all"
  std::string kill_after;     // SIGKILL right after the kill_at-th of these operations
  int kill_at = 0;
  std::string kill_signal;    // "INT" or "TERM" instead of SIGKILL
  std::string path;         // only operations on paths holding this text count
  std::string skip;         // operations on paths holding this text do not count
  std::string counts_file;  // where the shim writes how many of each it counted
};

// The path of the fault shim, for a test that preloads it into a child of its own.
std::string fault_shim_path();

// `options` with the fault shim preloaded and configured by `plan` (and the address
// sanitizer told to accept a library loaded before it).
RunOptions with_faults(RunOptions options, const FaultPlan& plan);

// The counts the shim wrote into a plan's counts_file: operation name to count.
std::map<std::string, int> read_fault_counts(const std::string& counts_file);

}  // namespace tazel::testing
