// A shared library preloaded (LD_PRELOAD) into the program under test to make its file
// operations fail or to kill it part way through a save. It interposes write, fsync, close
// and rename; the helper with_faults in support/runner.h sets it up. Configured by:
//
//   TAZEL_FAULT_OP      the operation to fail: write, fsync, close or rename
//   TAZEL_FAULT_AT      which one fails, counting counted operations from 1
//   TAZEL_FAULT_ERRNO   the error it fails with: ENOSPC or EIO (the default)
//   TAZEL_FAULT_TIMES   how many fail from the TAZEL_FAULT_AT-th on (1 when unset); "all"
//                       fails every one from there, as a full disk fails every write
//   TAZEL_KILL_OP       write, fsync, close or rename: the process is killed with SIGKILL
//   TAZEL_KILL_AT       right after this many of them have completed
//   TAZEL_KILL_SIGNAL   INT or TERM: sent instead of SIGKILL, as Ctrl-C or kill(1) would
//   TAZEL_FAULT_PATH    when set, only operations on paths holding this text count
//   TAZEL_FAULT_SKIP    when set, operations on paths holding this text do not count
//   TAZEL_FAULT_COUNTS  when set, a file into which the counts of the four operations are
//                       written at a normal exit, one "NAME COUNT" line each
//
// Counted are the operations on regular files and folders (fsync of a folder included);
// writes to the console or to pipes never count. A failed write, fsync or rename does
// nothing; a failed close still closes the descriptor, as Linux does.
#pragma once

namespace tazel::testing {

// The variable names, for tests that build an environment.
inline constexpr const char* k_fault_op = "TAZEL_FAULT_OP";
inline constexpr const char* k_fault_at = "TAZEL_FAULT_AT";
inline constexpr const char* k_fault_errno = "TAZEL_FAULT_ERRNO";
inline constexpr const char* k_fault_times = "TAZEL_FAULT_TIMES";
inline constexpr const char* k_kill_op = "TAZEL_KILL_OP";
inline constexpr const char* k_kill_at = "TAZEL_KILL_AT";
inline constexpr const char* k_kill_signal = "TAZEL_KILL_SIGNAL";
inline constexpr const char* k_fault_path = "TAZEL_FAULT_PATH";
inline constexpr const char* k_fault_skip = "TAZEL_FAULT_SKIP";
inline constexpr const char* k_fault_counts = "TAZEL_FAULT_COUNTS";

}  // namespace tazel::testing
