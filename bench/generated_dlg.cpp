#include "generated_dlg.h"

#include <cstdio>
#include <random>

#include "support/game_builder.h"

namespace tazel::bench {
namespace {

std::string dialogue_name(int number) {
  char name[16];
  std::snprintf(name, sizeof name, "BD%04d", number % 10000);
  return name;
}

// About what one state takes in the file: its record, three transitions, its trigger and
// the trigger and action texts of its transitions.
constexpr std::size_t k_state_bytes = 16 + 3 * 32 + 3 * 8 + 110;

}  // namespace

std::vector<std::pair<std::string, std::string>> generated_dialogues(int count,
                                                                     std::size_t bytes_each,
                                                                     int strings) {
  std::mt19937_64 rng(0x0D1A1000u + static_cast<unsigned>(count));
  std::uniform_int_distribution<int> any_strref(0, strings - 1);
  std::uniform_int_distribution<int> dialogue(1, count);
  std::uniform_int_distribution<int> one_in(0, 9);
  const int states = static_cast<int>(std::max<std::size_t>(1, bytes_each / k_state_bytes));
  std::uniform_int_distribution<int> state(0, states - 1);
  std::vector<std::pair<std::string, std::string>> files;
  files.reserve(count);
  for (int d = 1; d <= count; ++d) {
    testing::TestDlg dlg;
    // A dialogue's texts were mostly added to the table together, so its strrefs follow one
    // another; one in ten is a text from anywhere in the table.
    int next_strref = any_strref(rng);
    auto strref = [&](std::mt19937_64& rng) {
      if (one_in(rng) == 0) return any_strref(rng);
      next_strref = (next_strref + 1) % strings;
      return next_strref;
    };
    for (int i = 0; i < states; ++i) {
      const std::string n = std::to_string(i);
      const auto first = static_cast<std::int32_t>(dlg.transitions.size());
      dlg.states.push_back({strref(rng), first, 3, i});
      dlg.state_triggers.push_back("Global(\"met" + n + "\",\"LOCALS\",0)\r\nTrue()");
      const bool guarded = one_in(rng) < 3;
      if (guarded) dlg.transition_triggers.push_back("PartyHasItem(\"MISC" + n + "\")");
      dlg.transitions.push_back(
          {0x1u | (guarded ? 0x2u : 0u), strref(rng), 0,
           guarded ? static_cast<std::int32_t>(dlg.transition_triggers.size() - 1) : 0, 0,
           dialogue_name(d), (i + 1) % states});
      dlg.actions.push_back("SetGlobal(\"met" + n + "\",\"LOCALS\",1)\r\nAddexperienceParty(" +
                            std::to_string(50 * (i % 20)) + ")");
      dlg.transitions.push_back({0x1 | 0x4 | 0x10 | 0x40, strref(rng), strref(rng), 0,
                                 static_cast<std::int32_t>(dlg.actions.size() - 1),
                                 dialogue_name(dialogue(rng)), state(rng)});
      dlg.transitions.push_back({0x1 | 0x8, strref(rng), 0, 0, 0, "", 0});
    }
    files.emplace_back(dialogue_name(d), testing::make_dlg(dlg));
  }
  return files;
}

}  // namespace tazel::bench
