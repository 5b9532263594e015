/*
 * Reports which entry numbers of one translation file are absent from another, either for a single
 * pair or for a directory walked file by file. Each pair is parsed whole, the numbers of the
 * second file become a lookup set, and the leftovers of the first go out in ascending order. Only
 * numbers are compared, so an entry whose text differs still counts as present.
 */
#include "app/translation_compare.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

#include "base/files.h"
#include "base/messages.h"
#include "base/platform.h"
#include "lang/parse.h"

namespace tazel {
namespace {

void compare_translation_pair(const std::string& from, const std::string& to,
                              OutputChannel& out) {
  const std::vector<TraEntry> a = parse_tra_file(from);
  const std::vector<TraEntry> b = parse_tra_file(to);
  std::unordered_set<int> numbers_of_b;
  for (const TraEntry& entry : b) numbers_of_b.insert(entry.number);
  std::vector<int> missing;
  for (const TraEntry& entry : a) {
    if (!numbers_of_b.count(entry.number)) missing.push_back(entry.number);
  }
  std::sort(missing.begin(), missing.end());
  if (missing.empty()) {
    out.write(fmt::sprintf("\nAll Strings in [%s] are also in [%s]\n", from, to));
    return;
  }
  std::string report = fmt::sprintf("\nStrings in [%s] that are not in [%s]:\n", from, to);
  for (int number : missing) report += fmt::sprintf(" %7d", number);
  out.write(report + "\n\n");
}

}  // namespace

void compare_translations(const std::string& from, const std::string& to, OutputChannel& out) {
  if (is_regular_file(from)) {
    // An exception from this single pair passes to the caller, unlike one raised during the
    // directory walk below.
    compare_translation_pair(from, to, out);
  } else {
    for (const std::string& entry : read_directory(from)) {
      const std::string from_file = from + "/" + entry;
      // Subfolders are skipped, so the walk stays one level deep.
      if (!is_regular_file(from_file)) continue;
      try {
        compare_translation_pair(from_file, to + "/" + entry, out);
      } catch (const std::exception&) {
        break;  // the first pair that cannot be compared ends the walk, without a message
      }
    }
  }
  out.flush();
}

}  // namespace tazel
