/*
 * Turns a folder into a sorted map of paths to bytes, then compares two such maps taken before and
 * after a test's action.
 */
#include "support/tree.h"

#include <filesystem>

#include "support/runner.h"

namespace tazel::testing {

std::map<std::string, std::string> tree_snapshot(const std::string& root,
                                                 const std::set<std::string>& skipped) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    std::string relative = std::filesystem::relative(entry.path(), root).generic_string();
    bool skip = false;
    // A plain text prefix: "back" also skips "backup/a". Folders have no trailing slash yet, so
    // "backup/" skips the contents but keeps the folder's own entry.
    for (const std::string& prefix : skipped) skip = skip || relative.rfind(prefix, 0) == 0;
    if (skip) continue;
    if (entry.is_directory())
      files[relative + "/"] = "";
    else if (entry.is_regular_file())
      files[relative] = read_file(entry.path().string());
  }
  return files;
}

std::string tree_differences(const std::map<std::string, std::string>& before,
                             const std::map<std::string, std::string>& after) {
  std::string lines;
  for (const auto& [path, bytes] : after) {
    auto old = before.find(path);
    if (old == before.end())
      lines += "+ " + path + "\n";
    else if (old->second != bytes)
      lines += "~ " + path + "\n";
  }
  // The first pass cannot see paths missing from `after`, so gone paths are listed last.
  for (const auto& [path, bytes] : before)
    if (after.count(path) == 0) lines += "- " + path + "\n";
  return lines;
}

}  // namespace tazel::testing
