// Finds game and mod files the way Windows would: a backslash separates directories, and
// a path that does not exist as written is matched whatever the letter case of each of
// its components on disk, the exact spelling winning. Directory listings are cached. On
// Windows the file system finds every spelling itself; the resolution still gives the
// spelling on disk, which messages show.
#pragma once

#include <string>
#include <string_view>

namespace tazel {

// The on-disk spelling of `path`, with "\" turned into "/". Components that exist under
// another letter case take the spelling found on disk; the first component that does not
// exist at all, and everything after it, is kept as written (so a new file is created in
// the directory that already exists, under the name the caller gave).
std::string resolve_path(std::string_view path);

// The path of the resource `name` (with `extension` unless empty) in `folder`: the one way
// savers turn a name that comes from data (a dialogue's BEGIN name, a name in the KEY) into
// a file path (folder + "/" + file name, as the messages show it). A name that is empty, "." or
// "..", or holds "/", "\", ":" or a byte outside printable ASCII (NUL and the other control bytes
// included) would leave the folder or make a broken file name: it is refused with a Failure that
// shows it escaped. So is a name that this platform's file system cannot hold as written
// (on Windows "*", "?", a trailing dot, a device name such as CON: platform.h).
std::string join_resource_name(const std::string& folder, const std::string& name,
                               const std::string& extension = "");

// Tells the cache that `path` (as resolved) was just created or removed, so later
// lookups in its directory see it.
void note_path_created(const std::string& resolved);
void note_path_removed(const std::string& resolved);

// Forgets every cached listing and folder (after something outside the program may have
// changed the file system, such as a command it ran, or a test changed the working folder).
void forget_directory_listings();

// The program's working folder, read once: the program never changes it. Fails with a
// SystemError when it cannot be read.
const std::string& working_folder();

}  // namespace tazel
