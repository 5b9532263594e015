// Snapshots of a directory tree for tests that require a game folder to come back exactly
// as it was: every file's relative path with its contents, and every folder.
#pragma once

#include <map>
#include <set>
#include <string>

namespace tazel::testing {

// Relative path to contents for each regular file below `root`, and "<path>/" with empty
// contents for each folder. Paths that start with one of `skipped` are left out.
std::map<std::string, std::string> tree_snapshot(const std::string& root,
                                                 const std::set<std::string>& skipped = {});

// The differences between two snapshots, one line a path ("+ new", "- gone", "~ changed"),
// empty when they are equal.
std::string tree_differences(const std::map<std::string, std::string>& before,
                             const std::map<std::string, std::string>& after);

// The files below `root` (its folders left out), one relative path a line; empty when there
// are none or `root` does not exist: what a backup folder must hold once nothing is installed.
std::string files_below(const std::string& root);

}  // namespace tazel::testing
