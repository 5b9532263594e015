/*
 * Turns plain descriptions of strings, archives, resources and dialogues into the bytes of game
 * files. Little-endian and fixed-width helpers produce the fields, and each builder joins header,
 * tables and data in file order. Offsets are computed from table sizes before the data exists, so
 * a change to a record's fields must be matched in the size constants. TestGame::write_to ties the
 * builders together, writing the key, the archives and the string tables so that the positions
 * recorded in the key match the order of the files in each archive.
 */
#include "support/game_builder.h"

#include <map>

#include "support/runner.h"

namespace tazel::testing {

std::string le32(std::uint32_t value) {
  std::string out;
  // The lowest byte goes first, so 0x1234 becomes 34 12 00 00.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
  return out;
}

// Only the low 16 bits are kept: 0x10002 is written as 02 00.
std::string le16(std::uint32_t value) {
  std::string out;
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>((value >> 8) & 0xFF));
  return out;
}

std::string fixed(const std::string& text, std::size_t n) {
  std::string out = text.substr(0, n);
  out.resize(n, '\0');
  return out;
}

std::string make_tlk(const std::vector<TestString>& entries, std::uint16_t language) {
  // The header takes 18 bytes and each entry 26, so with two entries the texts start at 70.
  std::string header = "TLK V1  " + le16(language) + le32(entries.size()) +
                       le32(18 + 26 * entries.size());
  std::string table;
  std::string data;
  for (const auto& e : entries) {
    // Text offsets count from the start of the text area, not of the file: "Hello" and "Bye" get 0
    // and 5. The offset must be taken before the text is appended.
    table += le16(e.flags) + fixed(e.sound, 8) + le32(e.volume) + le32(e.pitch) +
             le32(data.size()) + le32(e.text.size());
    data += e.text;
  }
  return header + table + data;
}

std::string make_numbered_tlk(int count) {
  std::vector<TestString> entries;
  for (int i = 0; i < count; ++i) entries.push_back({"String " + std::to_string(i), ""});
  return make_tlk(entries);
}

std::string make_biff(const std::vector<std::string>& files) {
  // Unlike string offsets in a TLK, file offsets here count from the start of the archive. Two
  // files put the end of the table at 20 + 32 = 52, where the first one begins.
  const std::size_t table_end = 20 + 16 * files.size();
  std::string header = "BIFFV1  " + le32(files.size()) + le32(0) + le32(20);
  std::string table;
  std::string data;
  for (std::size_t i = 0; i < files.size(); ++i) {
    table += le32(i) + le32(table_end + data.size()) + le32(files[i].size()) + le16(0) + le16(0);
    data += files[i];
  }
  return header + table + data;
}

std::string make_key(const std::vector<TestArchive>& archives,
                     const std::vector<TestResource>& resources) {
  const std::size_t biff_table = 24;
  const std::size_t names_start = biff_table + 12 * archives.size();
  std::string names;
  std::string biff_entries;
  for (const auto& archive : archives) {
    // The stored length includes the terminating NUL, so the default archive name of 16 characters
    // is recorded as 17.
    std::string name = archive.name + '\0';
    biff_entries += le32(1000) + le32(names_start + names.size()) + le16(name.size()) +
                    le16(archive.locations);
    names += name;
  }
  const std::size_t resource_table = names_start + names.size();
  std::map<std::size_t, std::uint32_t> next_index;
  std::string resource_entries;
  for (const auto& resource : resources) {
    // Numbering restarts at 0 for each archive and follows the order of the resources, which is
    // also the order write_to uses to fill the archive.
    std::uint32_t index = next_index[resource.biff]++;
    // The archive number sits above the low 20 bits: the third resource of archive 1 gets
    // 0x100002. An index of 0x100000 or more would run into the archive number.
    std::uint32_t locator = (static_cast<std::uint32_t>(resource.biff) << 20) | index;
    resource_entries += fixed(resource.name, 8) + le16(resource.type) + le32(locator);
  }
  return "KEY V1  " + le32(archives.size()) + le32(resources.size()) + le32(biff_table) +
         le32(resource_table) + biff_entries + names + resource_entries;
}

std::string make_item(const std::vector<std::pair<std::uint16_t, std::int32_t>>& effects,
                      const std::string& signature, char filler) {
  const std::size_t feature_offset = 0x72;
  std::string bytes = fixed(signature, 8);
  // The zero padding ends exactly where the four-byte effect offset belongs; the next resize fills
  // the rest of the header.
  bytes.resize(0x6A, '\0');
  bytes += le32(feature_offset);
  bytes.resize(feature_offset, '\0');
  for (const auto& [opcode, param1] : effects) {
    std::string block = le16(opcode) + std::string(2, filler) + le32(param1);
    // Opcode, two filler bytes and the parameter make 8 bytes; filler completes the block to 48.
    block.resize(48, filler);
    bytes += block;
  }
  return bytes;
}

std::string make_eff(std::int32_t opcode, std::int32_t param1) {
  std::string bytes = "EFF V2.0";
  // Each resize pads up to the next field, so fields must be added in rising offset order;
  // resizing to a smaller size would cut off what is already written.
  bytes.resize(0x10, '\0');
  bytes += le32(opcode);
  bytes.resize(0x1C, '\0');
  bytes += le32(param1);
  bytes.resize(0x110, '\0');
  return bytes;
}

std::string make_dlg(const TestDlg& dlg) {
  // The signature and eleven four-byte fields make 52 bytes. With one state and one transition,
  // transitions start at 68, and the empty tables and the text area all start at 100.
  const std::size_t states_at = 52;
  const std::size_t transitions_at = states_at + 16 * dlg.states.size();
  const std::size_t strig_at = transitions_at + 32 * dlg.transitions.size();
  const std::size_t ttrig_at = strig_at + 8 * dlg.state_triggers.size();
  const std::size_t actions_at = ttrig_at + 8 * dlg.transition_triggers.size();
  const std::size_t texts_at = actions_at + 8 * dlg.actions.size();

  // Where each text goes in the text area, in the order of first use.
  std::string texts;
  // npos marks a text that has not been placed yet.
  std::vector<std::size_t> strig_pos(dlg.state_triggers.size(), std::string::npos);
  std::vector<std::size_t> ttrig_pos(dlg.transition_triggers.size(), std::string::npos);
  std::vector<std::size_t> action_pos(dlg.actions.size(), std::string::npos);
  auto place = [&](const std::vector<std::string>& list, std::vector<std::size_t>& pos,
                   std::int64_t index) {
    // An index outside the table has no text to place; the record still stores it as given.
    if (index < 0 || index >= static_cast<std::int64_t>(list.size())) return;
    if (pos[index] != std::string::npos) return;
    pos[index] = texts_at + texts.size();
    texts += list[index];
  };
  for (std::size_t i = 0; i < dlg.state_triggers.size(); ++i)
    place(dlg.state_triggers, strig_pos, i);
  for (const auto& t : dlg.transitions) {
    // The index counts only when its presence bit is set. Otherwise the default index 0 would pull
    // the first text forward although the transition does not use it.
    if (t.flags & 2) place(dlg.transition_triggers, ttrig_pos, t.trigger);
    if (t.flags & 4) place(dlg.actions, action_pos, t.action);
  }
  // These passes pick up the texts no transition used, so that every position is known before the
  // tables are written.
  for (std::size_t i = 0; i < dlg.transition_triggers.size(); ++i)
    place(dlg.transition_triggers, ttrig_pos, i);
  for (std::size_t i = 0; i < dlg.actions.size(); ++i) place(dlg.actions, action_pos, i);

  std::string out = "DLG V1.0";
  out += le32(dlg.states.size()) + le32(states_at) + le32(dlg.transitions.size()) +
         le32(transitions_at) + le32(strig_at) + le32(dlg.state_triggers.size()) +
         le32(ttrig_at) + le32(dlg.transition_triggers.size()) + le32(actions_at) +
         le32(dlg.actions.size()) + le32(dlg.flags);
  for (const auto& s : dlg.states)
    out += le32(s.say) + le32(s.first_transition) + le32(s.transition_count) + le32(s.trigger);
  for (const auto& t : dlg.transitions)
    out += le32(t.flags) + le32(t.reply) + le32(t.journal) + le32(t.trigger) + le32(t.action) +
           fixed(t.next_dialogue, 8) + le32(t.next_state);
  auto table = [&](const std::vector<std::string>& list, const std::vector<std::size_t>& pos) {
    // Each entry is the text's offset from the start of the file and its length; no terminator is
    // stored.
    for (std::size_t i = 0; i < list.size(); ++i) out += le32(pos[i]) + le32(list[i].size());
  };
  table(dlg.state_triggers, strig_pos);
  table(dlg.transition_triggers, ttrig_pos);
  table(dlg.actions, action_pos);
  return out + texts;
}

void TestGame::write_to(const std::string& dir) const {
  write_file(dir + "/chitin.key", make_key(archives, resources));
  for (std::size_t b = 0; b < archives.size(); ++b) {
    std::vector<std::string> files;
    for (const auto& resource : resources) {
      // The order of the description is kept here, because the key's locators count resources the
      // same way.
      if (resource.biff == b) files.push_back(resource.bytes);
    }
    std::string path = archives[b].name;
    for (char& c : path) {
      // Only the path on disk gets forward slashes; the key keeps the name with its backslashes.
      if (c == '\\') c = '/';
    }
    write_file(dir + "/" + path, make_biff(files));
  }
  if (!languages.empty()) {
    for (const TestLanguage& language : languages) {
      const std::string folder = dir + "/lang/" + language.code;
      write_file(folder + "/dialog.tlk", make_tlk(language.strings));
      if (language.with_female)
        write_file(folder + "/dialogF.tlk", make_tlk(language.female_strings));
    }
    // With languages present, the game's own strings and female strings are not written.
    return;
  }
  write_file(dir + "/dialog.tlk", make_tlk(strings));
  if (with_female) write_file(dir + "/dialogf.tlk", make_tlk(female_strings));
}

TestGame game_with(std::vector<TestString> strings) {
  TestGame game;
  game.strings = std::move(strings);
  return game;
}

}  // namespace tazel::testing
