// Effects of item, spell and effect files: the name table of effect opcodes and the
// reading of the effect list of an ITM, SPL or EFF file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tazel {

struct EffectEntry {
  long opcode;
  std::int32_t param1;
};

// The name of an opcode: the table's name for 0..319, else "Unknown (%X)" (upper-case hex;
// a negative opcode shows its 32-bit two's complement).
std::string effect_name(long opcode);

// The one effect of an EFF V2.0 file. Fails with a Failure on a wrong signature or a file
// too short to hold the opcode and parameter fields.
std::vector<EffectEntry> read_eff_effects(std::string_view bytes);

// The feature blocks of an ITM or SPL file, from the feature offset to the end of the file
// in file order; a partial trailing block is ignored. Either signature is accepted. Fails
// with a Failure on a wrong signature, a header too short for the offset field, or a
// feature offset outside the file.
std::vector<EffectEntry> read_item_effects(std::string_view bytes);

}  // namespace tazel
