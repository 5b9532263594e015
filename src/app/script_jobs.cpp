#include "app/script_jobs.h"

#include "base/bytes.h"
#include "base/error.h"
#include "base/files.h"
#include "base/messages.h"
#include "dialog/translations.h"
#include "script/compiler.h"
#include "script/decompiler.h"

namespace tazel {
namespace {

// The script name of a file or resource argument: its last path component, upper-cased,
// without extension.
std::string script_name(const std::string& argument) {
  // An argument such as scripts/foo.baf gives FOO. Arguments that differ only in directory, case
  // or extension therefore share one output name.
  return split_ext(to_upper(last_path_component(argument))).base;
}

// Texts become strrefs of the loaded game; an @N in a string position is its text.
ScriptContext context_for(Game& game, IdsLibrary& ids, const Translations* translations) {
  ScriptContext context{ids, script_format(game), {}};
  if (translations == nullptr) return context;
  context.texts.string_number = [&game, translations](const TlkString& text) {
    return resolve_text(game, *translations, text).strref;
  };
  context.texts.translation = [&game, translations](std::int32_t number) {
    return text_of_translation(game, *translations, number);
  };
  return context;
}

void decompile_one(Game& game, ScriptContext& context, const Options& options,
                   const FileWriter& writer, const std::string& argument) {
  // The lookup uses the whole upper-cased argument, while the output name below drops any
  // directory part.
  const std::string resource = to_upper(argument);
  const SplitName parts = split_ext(resource);
  const LoadedResource loaded = load_resource(game, Lookup::SearchFolders, parts.base, parts.ext);
  const std::string out_path = options.out_dir + "/" + script_name(argument) + ".BAF";
  auto out = writer.open_for_writing(out_path, WriteMode::Binary);
  const std::size_t blocks = decompile_bcs(context, resource, loaded.bytes,
                                           [&out](std::string_view piece) { out->write(piece); });
  out->close();
  log_or_print("[%s] decompiled into [%s], %d blocks\n", resource, out_path, blocks);
}

void compile_one(ScriptContext& context, const Options& options, const FileWriter& writer,
                 const std::string& file, SaveGroup& saves) {
  const std::string text = read_whole_file(file);
  const std::string out_path = options.out_dir + "/" + script_name(file) + ".BCS";
  // Passing the group is what ties this script to the string tables' save. The source has been
  // read by now, so an unreadable file fails before any output is opened.
  auto out = writer.open_for_writing(out_path, WriteMode::Binary, saves);
  const std::size_t blocks =
      compile_baf(context, file, text, [&out](std::string_view piece) { out->write(piece); });
  out->close();
  log_or_print("[%s] compiled into [%s], %d blocks\n", file, out_path, blocks);
}

}  // namespace

void decompile_scripts(Game& game, IdsLibrary& ids, const Options& options,
                       const FileWriter& writer) {
  ScriptContext context = context_for(game, ids, nullptr);
  for (const std::string& argument : options.bcs_files) {
    try {
      decompile_one(game, context, options, writer, argument);
    } catch (const std::exception& e) {
      log_and_print("ERROR: problem decompiling [%s]: %s\n", argument, describe_exception(e));
      throw;
    }
  }
}

void compile_scripts(Game& game, IdsLibrary& ids, const Translations& translations,
                     const Options& options, const FileWriter& writer, SaveGroup& saves) {
  // One context serves all files, so new texts from each of them go to the same game.
  ScriptContext context = context_for(game, ids, &translations);
  for (const std::string& file : options.baf_files) {
    try {
      compile_one(context, options, writer, file, saves);
    } catch (const std::exception& e) {
      log_and_print("ERROR: problem compiling [%s]: %s\n", file, describe_exception(e));
      throw;
    }
  }
}

}  // namespace tazel
