#include "base/paths.h"

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/bytes.h"
#include "base/error.h"
#include "base/platform.h"

namespace tazel {
namespace {

// Upper-cased name to its spelling on disk. When two entries differ only in case, the
// one that sorts first is kept so the choice does not depend on the listing order.
using Listing = std::unordered_map<std::string, std::string>;

struct ListingCache {
  std::unordered_map<std::string, Listing> by_directory;
  // The canonical path of each directory found, by the spelling it was asked for with, and
  // the working folder: the program never changes its working folder nor removes a folder,
  // so one lookup of each serves the run, until something else may have moved folders.
  std::unordered_map<std::string, std::string> canonical;
  std::optional<std::string> working_folder;
};

ListingCache& cache() {
  static ListingCache instance;
  return instance;
}

bool exists(const std::string& path) { return exists_as_spelled(path); }

void add_entry(Listing& listing, const std::string& name) {
  auto [it, inserted] = listing.emplace(to_upper(name), name);
  // Upper case sorts before lower case in ASCII, so of "chitin.key" and "CHITIN.KEY" the second is
  // kept.
  if (!inserted && name < it->second) it->second = name;
}

// A directory's canonical path, so that every spelling of one directory ("override",
// "./override", an absolute path, a link to it) shares one listing. Nothing when the
// directory does not exist.
std::optional<std::string> listing_key(const std::string& directory) {
  auto& canonical = cache().canonical;
  if (auto known = canonical.find(directory); known != canonical.end()) return known->second;
  std::optional<std::string> key = canonical_path(directory);
  if (!key) return std::nullopt;
  canonical.emplace(directory, *key);
  return key;
}

const Listing& listing_of(const std::string& directory) {
  static const Listing none;
  const std::optional<std::string> key = listing_key(directory);
  if (!key) return none;
  auto& by_directory = cache().by_directory;
  auto found = by_directory.find(*key);
  if (found != by_directory.end()) return found->second;
  Listing listing;
  std::vector<std::string> names;
  directory_entries(*key, names);
  for (const std::string& name : names) add_entry(listing, name);
  return by_directory.emplace(*key, std::move(listing)).first->second;
}

// "/a/b" gives "", "a", "b" and "a/" gives "a", "". Even an empty path yields one part, so
// parts[0] exists.
std::vector<std::string> split_components(const std::string& path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    parts.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  return parts;
}

std::string join(const std::string& directory, const std::string& name) {
  if (directory.empty()) return name;
  if (directory.back() == '/') return directory + name;
  return directory + "/" + name;
}

// "x/y" gives {"x", "y"}, "/y" gives {"/", "y"} and "y" gives {"", "y"}, where the empty parent
// means the current directory.
std::pair<std::string, std::string> split_parent(const std::string& resolved) {
  auto slash = resolved.rfind('/');
  if (slash == std::string::npos) return {"", resolved};
  return {slash == 0 ? "/" : resolved.substr(0, slash), resolved.substr(slash + 1)};
}

}  // namespace

std::string resolve_path(std::string_view path) {
  std::string normal = replace_all(path, '\\', '/');
  // Where the file system ignores letter case, each component is looked at for its spelling.
  if (normal.empty() || (!file_system_ignores_case() && exists(normal))) return normal;
  std::vector<std::string> parts = split_components(normal);
  std::string resolved = parts[0].empty() ? "/" : parts[0];
  bool missing = !parts[0].empty() && !exists(resolved);
  if (missing) {
    const Listing& here = listing_of("");
    auto match = here.find(to_upper(parts[0]));
    if (match != here.end()) {
      resolved = match->second;
      missing = false;
    }
  }
  for (std::size_t i = 1; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    if (part.empty() || missing || part == "." || part == "..") {
      resolved =
          part.empty() ? resolved + (i + 1 == parts.size() ? "/" : "") : join(resolved, part);
      continue;
    }
    std::string exact = join(resolved, part);
    if (exists(exact)) {
      resolved = exact;
      continue;
    }
    const Listing& listing = listing_of(resolved);
    auto match = listing.find(to_upper(part));
    if (match == listing.end()) {
      resolved = exact;
      missing = true;
    } else {
      resolved = join(resolved, match->second);
    }
  }
  return resolved;
}

namespace {

bool is_plain_name_byte(unsigned char c) {
  return c >= 32 && c <= 126 && c != '/' && c != '\\' && c != ':';
}

bool is_plain_name(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (unsigned char c : name) {
    if (!is_plain_name_byte(c)) return false;
  }
  return true;
}

}  // namespace

std::string join_resource_name(const std::string& folder, const std::string& name,
                               const std::string& extension) {
  std::string file = extension.empty() ? name : name + "." + extension;
  if (!is_plain_name(name) || !(extension.empty() || is_plain_name(extension)) ||
      is_reserved_file_name(file))
    throw Failure("resource name [" + printable(file) + "] is not a plain file name");
  return folder + "/" + file;
}

// Only a listing already cached needs the new name; otherwise the first lookup reads it from disk.
void note_path_created(const std::string& resolved) {
  auto [directory, name] = split_parent(resolved);
  const std::optional<std::string> key = listing_key(directory);
  if (!key) return;
  auto found = cache().by_directory.find(*key);
  if (found != cache().by_directory.end()) add_entry(found->second, name);
}

void note_path_removed(const std::string& resolved) {
  auto [directory, name] = split_parent(resolved);
  const std::optional<std::string> key = listing_key(directory);
  if (!key) return;
  // The whole listing goes, not just the name: it holds one spelling per upper-cased name, so
  // another file differing only in case may now have to show up.
  cache().by_directory.erase(*key);
  // The removed path may have been a directory with its own listing. It can no longer be
  // canonicalized, so its key is built from the parent's.
  cache().by_directory.erase(join(*key, name));
}

void forget_directory_listings() {
  cache() = ListingCache{};
}

const std::string& working_folder() {
  std::optional<std::string>& folder = cache().working_folder;
  if (!folder) {
    std::string current;
    if (int error = current_folder(current); error != 0) throw SystemError(error, ".");
    folder = current;
  }
  return *folder;
}

}  // namespace tazel
