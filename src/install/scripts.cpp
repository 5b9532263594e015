#include "install/scripts.h"

#include "base/bytes.h"
#include "base/error.h"
#include "base/files.h"
#include "base/messages.h"
#include "base/timers.h"
#include "dialog/compiler.h"
#include "dialog/emitter.h"
#include "eval/expand.h"
#include "game/dlg.h"
#include "install/game_files.h"
#include "install/later_files.h"
#include "install/patches.h"
#include "lang/parse.h"
#include "script/compiler.h"
#include "script/decompiler.h"

namespace tazel {
namespace {

enum class Placement { Top, Bottom };

// The name a decompiled dialogue is compiled back under: no resource has it, so every
// transition keeps the dialogue it names.
constexpr const char* k_patched_dialogue = "DECOMPILE_AND_PATCH";

// The run's IDS files, made when first needed and read again where they changed since the
// last script; texts through the run's translations.
ScriptContext script_context(RunContext& context) {
  // Refreshing on each later call is what lets a script see symbols that an earlier action of the
  // same run added to an IDS file.
  if (!context.script_ids)
    context.script_ids =
        std::make_unique<IdsLibrary>(game_ids_reader(context.game), game_ids_version(context.game));
  else
    context.script_ids->refresh();
  ScriptContext script{*context.script_ids, script_format(context.game), {}};
  // Both callbacks hold the run context by reference, so the returned script context must not
  // outlive it.
  script.texts.string_number = [&context](const TlkString& text) {
    return resolve_text(context.game, context.translations, text).strref;
  };
  script.texts.translation = [&context](std::int32_t number) {
    return text_of_translation(context.game, context.translations, number);
  };
  return script;
}

std::string compiled_script(RunContext& context, const std::string& file, std::string_view text) {
  ScriptContext script = script_context(context);
  // A new script context is made for each script, so the IDS files are checked for changes before
  // every compile, also between the files of one COMPILE.
  return timed("compiling .BAF files", [&] { return compile_baf_text(script, file, text); });
}

std::string patched_mod_script(RunContext& context, const std::string& file,
                               const std::string& script, const std::vector<TpPatch>& patches) {
  // Reading stays outside the try block, as does the compiling below, so the "Patching Failed"
  // message appears for errors of the patches alone; a missing file or a syntax error reports
  // itself.
  std::string bytes = read_mod_file(*context.script, file);
  try {
    bytes = apply_patches(context, std::move(bytes), patches, file);
  } catch (const std::exception&) {
    log_and_print("ERROR: [%s] -> [%s] Patching Failed (EXTEND_TOP/BOTTOM)\n", file, script);
    throw;
  }
  // Patches have already been applied to the source text here, so for a .BAF file they must match
  // what the mod wrote, not compiled bytes.
  return is_script_source(file) ? compiled_script(context, file, bytes) : bytes;
}

// A channel that keeps what is written, for the D text of a dialogue.
class TextSink final : public ByteSink {
 public:
  // The sink appends to the caller's string through a reference, so that string must outlive the
  // channel that owns the sink.
  explicit TextSink(std::string& text) : text_(text) {}
  void put(std::string_view bytes) override { text_ += bytes; }
  void flush() override {}
  void finish() override {}

 private:
  std::string& text_;
};

std::string decompiled_script(RunContext& context, std::string_view bytes,
                              const std::string& file) {
  ScriptContext script = script_context(context);
  return decompile_bcs_text(script, file, bytes);
}

// The D text of a compiled dialogue, emitted as dialogue `name` without comments, so that
// patches see only the text.
std::string decompiled_dialogue(RunContext& context, const std::string& bytes,
                                const std::string& name) {
  const Dialogue loaded = load_dlg(name, bytes, context.game.from_index);
  std::string text;
  {
    // The inner block destroys the channel before the text is returned. Without it the return
    // value would be made while the channel was still open, and whatever it writes on closing
    // would be missing.
    OutputChannel out(std::make_unique<TextSink>(text), name, WriteMode::Binary);
    EmitRequest request;
    request.dialogue = &loaded;
    request.reported_name = name + ".D";
    request.male = &context.game.dialog;
    request.female = context.game.female();
    request.d_out = &out;
    // The header, the origin notes and the comments are all switched off, so a patch that searches
    // the text cannot match inside them.
    request.flags.header = request.flags.from = request.flags.comments = false;
    const ScriptState& script = *context.script;
    request.substitute_variables = [&script](std::string_view text) {
      return script.substitute_variables(text);
    };
    emit_d(request);
  }
  return text;
}

// The dialogue that a D text builds: the one named `name`, else the only one it has.
std::string compiled_dialogue(RunContext& context, const std::string& text, const std::string& file,
                              const std::string& name) {
  DBatch batch(context.game, context.translations);
  batch.process_actions(parse_d(file, text, context.game.chain_labels,
                                translating_hooks(context.game, context.translations)));
  DialogueTable& table = batch.table();
  // The wanted name wins even when the text builds several dialogues. Failing that, a single
  // dialogue is taken whatever its name, so a text that begins XYDLG still compiles in a file
  // called other.d; two dialogues A and B for a file two.d fail, since neither is TWO.
  if (table.contains(name)) return dlg_image(table.dialogue(name));
  if (table.names().size() == 1) return dlg_image(table.dialogue(table.names().front()));
  throw Failure(
      fmt::sprintf("[%s] builds %d dialogues and none named %s", file, table.names().size(), name));
}

std::string decompile_and_patch_script(RunContext& context, std::string_view bytes,
                                       const std::vector<TpPatch>& patches) {
  std::string text = decompiled_script(context, bytes, "DECOMPILE_AND_PATCH.BCS");
  text = apply_patches(context, std::move(text), patches);
  return compiled_script(context, "DECOMPILE_AND_PATCH.BAF", text);
}

std::string decompile_and_patch_dialogue(RunContext& context, const std::string& bytes,
                                         const std::vector<TpPatch>& patches) {
  // The same placeholder name is used for emitting and for the lookup after compiling, so the two
  // must stay equal. A patch that renames the dialogue in the text still works while it is the
  // only one there.
  std::string text = decompiled_dialogue(context, bytes, k_patched_dialogue);
  text = apply_patches(context, std::move(text), patches);
  const std::string file = std::string(k_patched_dialogue) + ".D";
  return compiled_dialogue(context, text, file, k_patched_dialogue);
}

// The line end is part of the test, so source text that merely starts with the letters SC is not
// taken for a compiled script.
bool is_compiled_script(std::string_view buffer) {
  return buffer.starts_with("SC\n") || buffer.starts_with("SC\r\n");
}
bool is_compiled_dialogue(std::string_view buffer) {
  return buffer.starts_with("DLG V1.0");
}

// The name that the single steps give a dialogue: the resource name of the buffer's file,
// or, for a buffer of no file, a name no resource can have.
std::string dialogue_name(const PatchTarget& target) {
  if (target.file.empty()) return k_patched_dialogue;
  // mymod/xydlg.dlg gives XYDLG. The name matters for the text: transitions into a dialogue of
  // this name are written as GOTO, others as EXTERN.
  return split_ext(to_upper(last_path_component(target.file))).base;
}

std::string described_file(const PatchTarget& target) {
  return target.file.empty() ? std::string("the buffer") : "[" + target.file + "]";
}

// The buffer is what the step takes, or the step fails naming the file.
void require_kind(const PatchTarget& target, bool right_kind, const char* what) {
  // A target without a buffer is refused first, whatever its kind, because the message about the
  // kind would make no sense for it.
  if (!target.has_buffer) throw Failure("this patch is only valid in a patch");
  if (!right_kind) throw Failure(fmt::sprintf("%s is %s", described_file(target), what));
}

// The file name the compilers and decompilers report: the buffer's file, or the name the
// step gives a buffer of no file.
std::string step_file(const PatchTarget& target, const char* extension) {
  return target.file.empty() ? dialogue_name(target) + extension : target.file;
}

// Bodies arrive without their last line feed, which is added back here. With the game body "A" and
// the mod body "B", Top gives SC, B, A, SC on four lines and Bottom gives SC, A, B, SC. An empty
// game body adds no line, so a script the game lacks holds the mod's body alone.
std::string framed(const std::string& game_body, const std::string& mod_body, Placement placement) {
  std::string result = "SC\n";
  if (placement == Placement::Top) result += mod_body + "\n";
  if (!game_body.empty()) result += game_body + "\n";
  if (placement == Placement::Bottom) result += mod_body + "\n";
  return result + "SC\n";
}

// The action's translations (USING, and AUTO_TRA for a .BAF source) are added to those in
// place before it, and are gone when it ends; without any, the translations stay as they
// are (a table is copied only for an action that adds to it).
template <typename Extend>
void extend_script(RunContext& context, const Extend& action, Placement placement) {
  const Environment& variables = context.script->environment;
  const std::string script = expand(action.script, variables);
  const std::string file = expand(action.file, variables);
  const std::vector<TpPatch>& patches = action.patches;
  log_and_print("Extending game scripts ...\n");
  std::vector<std::string> tra_files;
  // Files named by the action come first and the automatic ones after them, and they are loaded in
  // that order.
  for (const std::string& tra : action.tra_files) tra_files.push_back(language_path(context, tra));
  if (is_script_source(file))
    std::ranges::move(auto_translation_files(context, file), std::back_inserter(tra_files));
  // A folder stays, for load_translations to refuse.
  std::erase_if(tra_files, [&](const std::string& tra) {
    return !mod_file_exists(*context.script, tra) && !is_directory(tra);
  });
  // The layer must exist before the first load and live until the function returns, because the
  // mod's script is compiled further down with these translations in place. It is also undone when
  // an exception leaves the function.
  std::optional<TranslationLayer> translations;
  if (!tra_files.empty()) translations.emplace(context.translations);
  for (const std::string& tra : tra_files) load_translations(context, tra);
  // Reading through the game's search directories means a second extension starts from the result
  // of the first, so extensions add up.
  const std::string old_script = read_game_resource(context.game, script);
  const std::string new_script = patched_mod_script(context, file, script, patches);
  // Both frames are stripped before anything is written, so a malformed script on either side
  // leaves the override file as it was.
  const std::string game_body = strip_script_frame(old_script);
  const std::string mod_body = strip_script_frame(new_script);
  write_game_file(context.transaction.writer(), "override/" + script,
                  framed(game_body, mod_body, placement));
  log_or_print("Extended script [%s] with [%s]\n", script, file);
}

}  // namespace

std::string strip_script_frame(std::string_view script) {
  if (script.empty()) return {};
  const std::size_t first_line_end = script.find('\n');
  const std::size_t last_s = script.rfind('S');
  // The last test keeps the subtraction below from wrapping around. In "SC\nSC\n" the line feed is
  // at 2 and the last S at 3, less than 4, so it is refused; "SC\n\nSC\n" has its S at 4 and gives
  // an empty body.
  if (first_line_end == std::string_view::npos || last_s == std::string_view::npos ||
      last_s < first_line_end + 2) {
    log_and_print("ERROR: not a BCS script\n");
    throw Failure("not a BCS script");
  }
  // For "SC\nbody\nSC\n" the line feed is at 2 and the last S at 8, so 8 - 2 - 2 = 4 bytes are
  // taken from offset 3, which is "body". The byte left out before the S is the body's closing
  // line feed.
  return std::string(script.substr(first_line_end + 1, last_s - first_line_end - 2));
}

void run_extend_top(RunContext& context, const tp::EXTEND_TOP& action) {
  extend_script(context, action, Placement::Top);
}

void run_extend_bottom(RunContext& context, const tp::EXTEND_BOTTOM& action) {
  extend_script(context, action, Placement::Bottom);
}

bool is_script_source(const std::string& file) {
  return split_ext(to_upper(last_path_component(file))).ext == "BAF";
}

std::string read_compiled_script(RunContext& context, const std::string& file) {
  std::string bytes = read_mod_file(*context.script, file);
  return is_script_source(file) ? compiled_script(context, file, bytes) : bytes;
}

void compile_script_files(RunContext& context, const std::vector<std::string>& files,
                          SourceExpansion expansion) {
  // Files are handled one by one, so an error in the third leaves the first two already written
  // and the rest untouched.
  for (const std::string& file : files) {
    std::string text = read_mod_file(*context.script, file);
    if (expansion == SourceExpansion::Expanded) text = expand(text, context.script->environment);
    const std::string name = split_ext(to_upper(last_path_component(file))).base;
    // The compiled bytes are an argument of the write, so compiling has finished before the writer
    // is called, and a failure there means no write for this file.
    write_game_file(context.transaction.writer(), "override/" + name + ".BCS",
                    compiled_script(context, file, text));
    log_or_print("[%s] compiled into [override/%s.BCS]\n", file, name);
  }
}

std::string decompile_and_patch(RunContext& context, std::string buffer,
                                const std::vector<TpPatch>& patches) {
  // Two letters are enough here, while the single steps also ask for the line end after them.
  if (buffer.starts_with("SC")) return decompile_and_patch_script(context, buffer, patches);
  if (buffer.starts_with("DLG V1.0")) return decompile_and_patch_dialogue(context, buffer, patches);
  log_and_print("ERROR: DECOMPILE_AND_PATCH works on compiled scripts and dialogues\n");
  throw Failure("DECOMPILE_AND_PATCH on a file that is no script or dialogue");
}

void run_later_patch(RunContext& context, PatchTarget& target, const tp::SCRIPT_CONVERSION& step) {
  // In each case the buffer is assigned after the conversion has returned, so a step that throws
  // leaves the old contents in place.
  std::string& buffer = target.buffer;
  switch (step.conversion) {
    case tp::ScriptConversion::DecompileBcsToBaf:
      require_kind(target, is_compiled_script(buffer), "not a compiled script (BCS)");
      buffer = decompiled_script(context, buffer, step_file(target, ".BCS"));
      break;
    case tp::ScriptConversion::CompileBafToBcs:
      // Text has no signature to test for, so the compile steps refuse the two compiled forms and
      // leave any other input to the parser.
      require_kind(target, !is_compiled_script(buffer), "a compiled script already");
      require_kind(target, !is_compiled_dialogue(buffer), "a compiled dialogue, not .BAF text");
      buffer = compiled_script(context, step_file(target, ".BAF"), buffer);
      break;
    case tp::ScriptConversion::DecompileDlgToD:
      require_kind(target, is_compiled_dialogue(buffer), "not a compiled dialogue (DLG)");
      buffer = decompiled_dialogue(context, buffer, dialogue_name(target));
      break;
    case tp::ScriptConversion::CompileDToDlg:
      require_kind(target, !is_compiled_dialogue(buffer), "a compiled dialogue already");
      require_kind(target, !is_compiled_script(buffer), "a compiled script, not D text");
      buffer = compiled_dialogue(context, buffer, step_file(target, ".D"), dialogue_name(target));
      break;
  }
}

void forget_script_ids(RunContext& context) {
  // The library object is kept and just emptied, so the next script_context call takes its refresh
  // branch instead of building a new one. Without a library there is nothing to forget.
  if (context.script_ids) context.script_ids->clear();
}

}  // namespace tazel
