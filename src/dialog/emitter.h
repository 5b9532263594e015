// The D emitter: prints a dialogue as D source text, optionally with its texts moved into a
// translation file, or prints a single state for dialogue comparison.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/output.h"
#include "game/dialogue.h"
#include "game/tlk.h"

namespace tazel {

// What the emitter prints, from the command line.
struct DOutputFlags {
  bool header = true;     // the "//" header lines of a D file
  bool from = true;       // "// from:" lists
  bool comments = true;   // every comment (header, from lists, strref notes, weight notes)
  bool text = false;      // the string text first, its strref in a comment
  bool transref = false;  // translation lines carry the strref
};

struct EmitRequest {
  const Dialogue* dialogue = nullptr;
  std::string reported_name;  // the D file path, for the created line
  const Tlk* male = nullptr;
  const Tlk* female = nullptr;          // nullptr when no female table is loaded
  OutputChannel* d_out = nullptr;
  OutputChannel* translation_out = nullptr;  // --trans: where the texts go
  // Print only these states, each as a single state (comparison); the dialogue-wide work
  // is done once for all of them.
  std::optional<std::vector<std::int32_t>> single_states;
  DOutputFlags flags;
};

// Prints the dialogue, timed under "emit D". A whole dialogue ends with the created line and
// closes the D stream; the translation stream is closed when given. A failure prints its
// state (and transition) error line on standard output and passes on.
void emit_d(const EmitRequest& request);

// Forgets the translation numbers given so far in this run (for tests).
void reset_translation_numbering();

}  // namespace tazel
