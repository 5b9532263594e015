/*
 * Judges whether a path stays inside a folder, in two stages. escape_from first looks at the
 * letters alone, then resolves the path and compares the real places of folder and path with links
 * followed. A link walk that fails or takes too many hops is reported as an escape, so a path is
 * accepted only when its place is known.
 */
#include "base/confinement.h"

#include <deque>
#include <filesystem>
#include <system_error>

#include "base/bytes.h"
#include "base/error.h"
#include "base/paths.h"
#include "base/platform.h"

namespace tazel {
namespace {

namespace fs = std::filesystem;

// As many links as the kernel follows for one path before it gives up with ELOOP.
constexpr int k_max_link_hops = 40;

// Empty pieces are dropped: "a//b/" gives "a" and "b".
std::deque<std::string> components(const std::string& path) {
  std::deque<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    if (slash > start) parts.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  return parts;
}

// Two bytes decide, so "c:x" counts as a drive even without a slash.
bool is_drive(const std::string& component) {
  return component.size() >= 2 && component[1] == ':' &&
         ((component[0] >= 'A' && component[0] <= 'Z') ||
          (component[0] >= 'a' && component[0] <= 'z'));
}

}  // namespace

Escape written_escape(std::string_view path) {
  // The system reads a path only up to a NUL byte, so such a path names another file.
  if (path.find('\0') != std::string_view::npos) return Escape::NoName;
  const std::string normal = replace_all(path, '\\', '/');
  if (!normal.empty() && normal[0] == '/') return Escape::Absolute;
  const std::deque<std::string> parts = components(normal);
  if (!parts.empty() && is_drive(parts.front())) return Escape::Absolute;
  bool named = false;
  for (const std::string& part : parts) {
    // Refused wherever it stands, even in "a/../b", which would end inside the folder.
    if (part == "..") return Escape::ClimbsOut;
    if (part != ".") named = true;
  }
  return named ? Escape::None : Escape::NoName;
}

std::optional<std::string> real_location(const std::string& path) {
  std::error_code error;
  const fs::path start = fs::absolute(fs::path(path), error);
  if (error) return std::nullopt;
  // The walk starts at the root: "/", or on Windows a drive's "C:/" or a share's.
  std::deque<std::string> left = components(start.relative_path().generic_string());
  fs::path done = start.root_path();
  int hops = 0;
  while (!left.empty()) {
    const std::string part = std::move(left.front());
    left.pop_front();
    if (part == ".") continue;
    if (part == "..") {
      // Links in `done` are already followed, so its parent is the real one and not the folder
      // that held a link.
      done = done.parent_path();
      continue;
    }
    fs::path next = done / part;
    // The platform's links: symbolic links here, links and junctions on Windows.
    std::optional<std::string> link;
    try {
      link = link_target(next.string());
    } catch (const Error&) {
      return std::nullopt;
    }
    if (!link) {
      done = std::move(next);
      continue;
    }
    // Ends circular links, which would otherwise refill `left` forever.
    if (++hops > k_max_link_hops) return std::nullopt;
    const std::string& target = *link;
    if (target.empty()) return std::nullopt;
    const fs::path to(target);
    std::deque<std::string> more = components(to.relative_path().generic_string());
    // The target's parts go before the rest of the path: with "storelink" pointing to "store",
    // "storelink/x" continues as "store", "x". A relative target starts from `done`, which is
    // still the folder holding the link.
    left.insert(left.begin(), more.begin(), more.end());
    // An absolute target restarts the walk at its own root.
    if (to.has_root_path()) done = to.root_path();
  }
  return done.generic_string();
}

std::optional<std::string> relative_inside(const std::string& folder, const std::string& path) {
  // Whole components are compared, so "/gamex/y" is not inside "/game": it gives "../gamex/y". The
  // folder itself gives "." and is refused too.
  const fs::path relative = fs::path(path).lexically_relative(folder);
  if (relative.empty() || relative == "." || *relative.begin() == "..") return std::nullopt;
  return relative.generic_string();
}

Escape escape_from(const std::string& folder, std::string_view path) {
  // Must come first: it ensures that only a relative path without ".." is joined to the folder
  // below.
  if (Escape escape = written_escape(path); escape != Escape::None) return escape;
  const std::string resolved =
      resolve_path(folder == "." ? std::string(path) : folder + "/" + std::string(path));
  const std::optional<std::string> root = real_location(folder);
  const std::optional<std::string> real = real_location(resolved);
  if (!root || !real || !relative_inside(*root, *real)) return Escape::ThroughLink;
  return Escape::None;
}

const char* escape_text(Escape escape) {
  switch (escape) {
    case Escape::None:
      return "";
    case Escape::NoName:
      return "names no file";
    case Escape::Absolute:
      return "is an absolute path";
    case Escape::ClimbsOut:
      return "climbs out with ..";
    case Escape::ThroughLink:
      return "leads out through a symbolic link";
  }
  // Reached only by a value that is none of the enumerators.
  return "";
}

}  // namespace tazel
