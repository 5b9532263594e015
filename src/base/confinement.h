// Paths that come from data (the lines of an uninstall list, the script names of the
// installed-mods log, the renames of a save journal) are used only when they name a place
// inside the folder they are taken relative to: these tests say whether they do.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tazel {

// How a path fails to stay inside its folder.
enum class Escape {
  None,         // it names a place inside the folder
  NoName,       // empty, only "." components or holding a NUL byte: no file at all
  Absolute,     // starts with "/" or "\", or with a drive ("C:")
  ClimbsOut,    // holds a ".." component, with either slash
  ThroughLink,  // a symbolic link on the way, or at its end, leads out of the folder
};

// What `path` says by its letters alone, before anything on disk is looked at: whether it
// names no file, is absolute or climbs out with ".." (Escape::None otherwise).
Escape written_escape(std::string_view path);

// Whether `path`, taken relative to `folder` and found as every game path is found
// (resolve_path: either slash, any letter case), stays inside `folder`. Links are followed,
// the last one too, also when what it names does not exist yet; a link that points back
// into the folder is no escape.
Escape escape_from(const std::string& folder, std::string_view path);

// The words that messages put after a path: "is an absolute path", "climbs out with ..",
// "leads out through a symbolic link", "names no file"; empty for Escape::None.
const char* escape_text(Escape escape);

// The absolute place `path` names with every symbolic link followed (the last one too,
// also when its target does not exist) and "." and ".." taken away, or nothing when the
// links cannot be read or go round in a circle.
std::optional<std::string> real_location(const std::string& path);

// `path` relative to `folder` ("a/b", "/"-separated), both absolute and real as
// real_location gives them; nothing when it does not lie inside the folder.
std::optional<std::string> relative_inside(const std::string& folder, const std::string& path);

}  // namespace tazel
