/*
 * Gives tests scratch folders and file helpers whose failures surface as exceptions, while
 * removing a scratch folder ignores errors.
 */
#include "support/temp_dir.h"

#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "base/paths.h"

namespace tazel::testing {

TempDir::TempDir() {
  std::random_device random;
  auto base = std::filesystem::temp_directory_path();
  for (;;) {
    path_ = base / ("tazel-test-" + std::to_string(random()));
    // False means the name is already taken, so the loop draws another number; other failures
    // throw.
    if (std::filesystem::create_directory(path_)) break;
  }
}

TempDir::~TempDir() {
  std::error_code ignored;
  // A test may have left the folder read-only; remove_all needs owner rights to list and empty it.
  // Only the top folder is changed, not those inside.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

void write_file(const std::string& path, const std::string& bytes) {
  std::filesystem::path p(path);
  // A bare name such as "a.txt" has an empty parent, which create_directories must not be given.
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

ScopedCwd::ScopedCwd(const std::filesystem::path& dir)
    : previous_(std::filesystem::current_path()) {
  std::filesystem::current_path(dir);
  forget_directory_listings();
}

ScopedCwd::~ScopedCwd() {
  std::filesystem::current_path(previous_);
  forget_directory_listings();
}

}  // namespace tazel::testing
