// Game scripts in the installer: the SC frame around a compiled script's body, the actions
// that add a mod's script (compiled, or .BAF text compiled first) before or after the body of
// a game script, COMPILE of .BAF files, DECOMPILE_AND_PATCH of scripts and dialogues with
// its single steps, and the run's IDS files.
#pragma once

#include <string>
#include <string_view>

#include "install/run_context.h"
#include "install/statements.h"
#include "lang/tp2_syntax.h"

namespace tazel {

// The body between the first line ("SC") and the last "SC": from after the first line
// feed to two bytes before the last "S". The empty text gives the empty body; a text
// without a line feed or an "S", or too short for both lines, prints "ERROR: not a BCS
// script" and fails.
std::string strip_script_frame(std::string_view script);

// Reads the game script (by its upper-cased name, the search directories first) and the
// mod's script, patches the mod's script (a .BAF file is then compiled), and writes
// "override/" + the script name: the mod's body before (EXTEND_TOP) or after
// (EXTEND_BOTTOM) the game's, in one SC frame.
void run_extend_top(RunContext& context, const tp::EXTEND_TOP& action);
void run_extend_bottom(RunContext& context, const tp::EXTEND_BOTTOM& action);

// Whether a COMPILE file is an AI script's source (.BAF, any case) rather than a .D file.
bool is_script_source(const std::string& file);

// The compiled script in `file`: read as it is, or, for a .BAF file, compiled.
std::string read_compiled_script(RunContext& context, const std::string& file);

// Whether a source is compiled as written or with its %name% references expanded first
// (EVALUATE_BUFFER).
enum class SourceExpansion { AsWritten, Expanded };

// Compiles each .BAF file (an inline file of the run, else from disk) into override/NAME.BCS
// (the upper-cased base name) through the component's writer, names resolved through the
// game's IDS files as they are now (those a component changed read again), texts through
// the run's translations. Any error fails the action, and the file is not written.
void compile_script_files(RunContext& context, const std::vector<std::string>& files,
                          SourceExpansion expansion);

// DECOMPILE_AND_PATCH: a compiled script (starting with "SC") as .BAF text, or a dialogue
// (starting with "DLG V1.0") as D text, patched and compiled back. Fails on any other
// buffer, and as the decompiling, the patches or the compiling fail.
std::string decompile_and_patch(RunContext& context, std::string buffer,
                                const std::vector<TpPatch>& patches);

// DECOMPILE_BCS_TO_BAF, COMPILE_BAF_TO_BCS, DECOMPILE_DLG_TO_D and COMPILE_D_TO_DLG on the
// whole buffer. A dialogue is decompiled under the resource name of the buffer's file, and
// compiled back from the dialogue of that name (or the only one the text builds). A buffer
// of the wrong kind fails naming its file.
void run_later_patch(RunContext& context, PatchTarget& target, const tp::SCRIPT_CONVERSION& step);

// CLEAR_IDS_MAP: the run's IDS files are read again at their next use.
void forget_script_ids(RunContext& context);

}  // namespace tazel
