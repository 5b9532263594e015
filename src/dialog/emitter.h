// The D emitter: prints a dialogue as D source text, optionally with its texts moved into a
// translation file, or prints a single state for dialogue comparison.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/output.h"
#include "game/dialogue.h"
#include "game/from_index.h"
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

// The numbers given to texts written into translation files: one numbering for every
// dialogue a job writes, so that one text keeps one number across its files.
struct TranslationNumbering {
  int last = 0;
  std::unordered_map<std::string, int> by_text;
};

struct EmitRequest {
  const Dialogue* dialogue = nullptr;
  std::string reported_name;  // the D file path, for the created line
  const Tlk* male = nullptr;
  const Tlk* female = nullptr;          // nullptr when no female table is loaded
  OutputChannel* d_out = nullptr;
  OutputChannel* translation_out = nullptr;  // --trans: where the texts go
  // The job's numbering of the texts moved out; needed with a translation stream.
  TranslationNumbering* numbering = nullptr;
  // The run's from-index; needed when "// from:" lists are printed.
  const FromIndex* from_index = nullptr;
  // Puts the run's variables into triggers and actions: the installer's. The command line
  // has none and leaves it empty.
  std::function<std::string(std::string_view)> substitute_variables;
  // Print only these states, each as a single state (comparison); the dialogue-wide work
  // is done once for all of them.
  std::optional<std::vector<std::int32_t>> single_states;
  DOutputFlags flags;
};

// Prints the dialogue, timed under "emit D". A whole dialogue ends with the created line and
// closes the D stream; the translation stream is closed when given. A failure prints its
// state (and transition) error line on standard output and passes on. A request without the
// numbering or the from-index it needs fails before anything is printed.
void emit_d(const EmitRequest& request);

}  // namespace tazel
