// Builds the bytes of small TLK, KEY, BIFF, ITM and EFF files for tests, written field by
// field here so that tests never rely on the readers they check, and small game
// directories made of them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tazel::testing {

std::string le32(std::uint32_t value);
std::string le16(std::uint32_t value);
// `text` NUL-padded or cut to `n` bytes.
std::string fixed(const std::string& text, std::size_t n);

struct TestString {
  std::string text;
  std::string sound;
  std::uint16_t flags = 0;
  std::int32_t volume = 0;
  std::int32_t pitch = 0;
};

// A TLK V1 file; texts are stored in entry order after the entry table.
std::string make_tlk(const std::vector<TestString>& entries, std::uint16_t language = 0);
// A table of `count` entries whose texts are "String N".
std::string make_numbered_tlk(int count);

// A BIFF V1 file holding `files` in order, the file table right after the header.
std::string make_biff(const std::vector<std::string>& files);

struct TestResource {
  std::string name;     // as stored in the KEY
  std::uint16_t type;   // resource type code
  std::string bytes;    // its contents inside its archive
  std::size_t biff = 0; // which archive of the game holds it
};

struct TestArchive {
  std::string name;  // as stored in the KEY, e.g. "data\\Items.bif"
  std::uint16_t locations = 1;
};

// A KEY V1 file; each resource's locator selects its archive and its position among the
// resources of that archive, in the order given.
std::string make_key(const std::vector<TestArchive>& archives,
                     const std::vector<TestResource>& resources);

// An ITM V1 file (or another signature) with `effects` as 48-byte feature blocks of
// (opcode, param1).
std::string make_item(const std::vector<std::pair<std::uint16_t, std::int32_t>>& effects,
                      const std::string& signature = "ITM V1  ");
// An EFF V2.0 file with one effect.
std::string make_eff(std::int32_t opcode, std::int32_t param1);

// A game directory: chitin.key, its archives (paths taken from the archive names with "\"
// as separator) and dialog.tlk (and dialogf.tlk when given).
struct TestGame {
  std::vector<TestArchive> archives{{"data\\Default.bif"}};
  std::vector<TestResource> resources;
  std::vector<TestString> strings;
  std::vector<TestString> female_strings;
  bool with_female = false;

  void write_to(const std::string& dir) const;
};

}  // namespace tazel::testing
