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

// An ITM V1 file (or another signature): a 0x72-byte header, then `effects` as 48-byte
// feature blocks of (opcode, param1) whose other bytes are `filler`.
std::string make_item(const std::vector<std::pair<std::uint16_t, std::int32_t>>& effects,
                      const std::string& signature = "ITM V1  ", char filler = '\0');
// An EFF V2.0 file with one effect.
std::string make_eff(std::int32_t opcode, std::int32_t param1);

// The records of a DLG V1.0 file, as stored: indices are written exactly as given, so a
// test can name entries outside the tables.
struct TestDlgState {
  std::int32_t say = 0;
  std::int32_t first_transition = 0;
  std::int32_t transition_count = 0;
  std::int32_t trigger = -1;  // index into state_triggers, or -1
};

struct TestDlgTransition {
  std::uint32_t flags = 0;  // all bits as stored, presence bits included
  std::int32_t reply = 0;
  std::int32_t journal = 0;
  std::int32_t trigger = 0;  // index into transition_triggers
  std::int32_t action = 0;   // index into actions
  std::string next_dialogue = "";
  std::int32_t next_state = 0;
};

struct TestDlg {
  std::vector<TestDlgState> states;
  std::vector<TestDlgTransition> transitions;
  std::vector<std::string> state_triggers;
  std::vector<std::string> transition_triggers;
  std::vector<std::string> actions;
  std::uint32_t flags = 0;
};

// A DLG V1.0 file: header, the state, transition, state-trigger, transition-trigger and
// action tables in this order, then the texts: the state triggers in table order, then, per
// transition in table order, its trigger and its action (each text stored once, where it
// is first used), then any text no record uses.
std::string make_dlg(const TestDlg& dlg);

// One language folder of an Enhanced Edition game: lang/<code>/dialog.tlk, and dialogF.tlk
// (spelled as those games spell it) when it has female strings.
struct TestLanguage {
  std::string code;
  std::vector<TestString> strings;
  std::vector<TestString> female_strings;
  bool with_female = false;
};

// A game directory: chitin.key, its archives (paths taken from the archive names with "\"
// as separator) and dialog.tlk (and dialogf.tlk when given), or, when it has languages,
// their folders instead.
struct TestGame {
  std::vector<TestArchive> archives{{"data\\Default.bif"}};
  std::vector<TestResource> resources;
  std::vector<TestString> strings;
  std::vector<TestString> female_strings;
  bool with_female = false;
  std::vector<TestLanguage> languages;

  void write_to(const std::string& dir) const;
};

// A game whose main string table holds `strings`, with one empty archive.
TestGame game_with(std::vector<TestString> strings);

}  // namespace tazel::testing
