/*
 * Turns dialogues into D and TRA files, and compares two dialogues. dlg_to_d works in two passes:
 * load_argument first fetches the bytes of every argument, notes them in the game's from_index and
 * settles the output names; then each dialogue is parsed and handed to emit_job. An argument that
 * cannot be loaded therefore stops the job before any output is opened. The second pass shares one
 * SaveGroup and one TranslationNumbering across all dialogues. The comparison skips these steps
 * and prints straight to the text output.
 */
#include "app/dialog_jobs.h"

#include <memory>
#include <vector>

#include "base/bytes.h"
#include "base/error.h"
#include "base/files.h"
#include "base/messages.h"
#include "base/progress.h"
#include "base/version.h"
#include "dialog/dialogue_compare.h"
#include "dialog/emitter.h"
#include "game/dlg.h"

namespace tazel {
namespace {

// The dialogue name of a resource name: the part after its last "/", "\" or ":".
std::string file_name_part(const std::string& stem) {
  // With "C:\work\BAR" the last separator is the second backslash, which leaves "BAR".
  auto cut = stem.find_last_of("/\\:");
  return cut == std::string::npos ? stem : stem.substr(cut + 1);
}

// One argument, loaded: its bytes are read again into its dialogue when its turn to be
// written comes, so that only one dialogue is held at a time.
struct DlgJob {
  DlgArgument argument;
  std::string source;  // where the bytes came from
  std::string name;    // the dialogue's
  std::string bytes;
  std::string d_file;
  std::string tra_file;
};

// Must be called in argument order, since next_dout moves on as --dout names are used up. Each
// step has its own handler so that the message names the argument and the kind of failure; the
// bare throw then passes the same exception on and ends the job.
DlgJob load_argument(Game& game, const Options& options, const DlgArgument& argument,
                     std::size_t& next_dout) {
  DlgJob job;
  job.argument = argument;
  LoadedResource loaded;
  try {
    loaded = load_resource(game, Lookup::SearchFolders, argument.base, argument.ext);
  } catch (const std::exception& e) {
    log_and_print("ERROR: problem handling [%s]: %s\n", argument.base, describe_exception(e));
    throw;
  }
  job.source = loaded.path;
  job.name = file_name_part(to_upper(argument.base));
  job.bytes = std::move(loaded.bytes);
  try {
    // Done for every argument before the first one is emitted, because emit_job gives this same
    // index to the emitter. It reads job.bytes, as loaded.bytes has been moved from.
    note_dlg(job.name, job.bytes, game.from_index);
  } catch (const std::exception& e) {
    log_and_print("ERROR: problem loading [%s]: %s\n", argument.base, describe_exception(e));
    throw;
  }
  try {
    job.d_file = d_file_name(options, next_dout, job.name);
    // Worked out even without --trans, so a D file name with no "." fails here, before anything is
    // written.
    job.tra_file = translation_file_name(job.d_file);
  } catch (const std::exception& e) {
    log_and_print("ERROR: problem handling [%s]: %s\n", argument.base, describe_exception(e));
    throw;
  }
  return job;
}

void write_header(OutputChannel& out, const Game& game, const Options& options,
                  const DlgJob& job) {
  out.write(fmt::sprintf("// creator  : %s (version %s)\n", options.program, version));
  out.write(fmt::sprintf("// argument : %s.%s\n", to_upper(job.argument.base),
                         to_upper(job.argument.ext)));
  out.write(fmt::sprintf("// game     : %s\n", game.game_dir));
  out.write(fmt::sprintf("// source   : %s\n", job.source));
  out.write(fmt::sprintf("// dialog   : %s\n", game.dialog_path));
  out.write(fmt::sprintf("// dialogF  : %s\n\n", game.dialogf_path));
}

// Both channels belong to this function and are closed when it returns or throws, so none is still
// open when dlg_to_d commits the group.
void emit_job(const Game& game, const Options& options, const FileWriter& writer, const DlgJob& job,
              const Dialogue& dialogue, TranslationNumbering& numbering, SaveGroup& outputs) {
  auto d_out = writer.open_for_writing(job.d_file, WriteMode::Text, outputs);
  std::unique_ptr<OutputChannel> tra_out;
  if (options.trans) {
    log_and_print("[%s] created as translation file\n", job.tra_file);
    tra_out = writer.open_for_writing(job.tra_file, WriteMode::Text, outputs);
  }
  if (options.d_output.header && options.d_output.comments)
    write_header(*d_out, game, options, job);
  // The request only borrows: its pointers lead to the caller's objects and to the two local
  // channels, which all outlive the emit_d call. Without --trans, translation_out stays null.
  EmitRequest request;
  request.dialogue = &dialogue;
  request.reported_name = job.d_file;
  request.male = &game.dialog;
  request.female = game.female();
  request.d_out = d_out.get();
  request.translation_out = tra_out.get();
  request.numbering = &numbering;
  request.from_index = &game.from_index;
  request.flags = options.d_output;
  emit_d(request);
}

// Unlike load_argument, this keeps the dialogue's name in the case it was typed, so "work/bar.dlg"
// is named "bar".
Dialogue load_for_comparison(Game& game, const std::string& file) {
  SplitName parts = split_ext(file);
  LoadedResource loaded = load_resource(game, Lookup::SearchFolders, parts.base, parts.ext);
  return load_dlg(file_name_part(parts.base), loaded.bytes, game.from_index);
}

}  // namespace

std::string d_file_name(const Options& options, std::size_t& next_dout,
                        const std::string& dialogue) {
  // With out_dir "out", the single --dout name "a.d" and the dialogues BAR and FOO, the first call
  // gives "out/a.d" and raises next_dout to 1; the second finds no name left and gives
  // "out/FOO.D".
  if (next_dout < options.dout_names.size()) {
    const std::string& name = options.dout_names[next_dout++];
    return is_implicit_name(name) ? options.out_dir + "/" + name : name;
  }
  return options.out_dir + "/" + dialogue + ".D";
}

std::string translation_file_name(const std::string& d_file) {
  // The last dot counts, so "out/my.mod.d" becomes "out/my.mod.TRA".
  auto dot = d_file.rfind('.');
  if (dot == std::string::npos) throw NotFound();
  return d_file.substr(0, dot) + ".TRA";
}

void dlg_to_d(Game& game, const Options& options, const FileWriter& writer,
              const DialogueGraphs* graphs) {
  std::vector<DlgJob> jobs;
  std::size_t next_dout = 0;
  for (const DlgArgument& argument : options.dlg_files)
    jobs.push_back(load_argument(game, options, argument, next_dout));
  ProgressTask progress("dialogues written as D", jobs.size());
  // The files are put in place together once the last is written, flushed to disk as one
  // batch; a failure still puts in place those written before it.
  SaveGroup outputs;
  // One text keeps one number in all the translation files of the job.
  TranslationNumbering numbering;
  for (const DlgJob& job : jobs) {
    progress.advance();
    const Dialogue dialogue = read_dlg(job.name, job.bytes);
    // The graph is written before the D file, so it exists even when emitting this dialogue fails.
    if (graphs != nullptr) graphs->write(dialogue);
    try {
      emit_job(game, options, writer, job, dialogue, numbering, outputs);
    } catch (const std::exception& e) {
      log_and_print("ERROR: problem creating [%s] from [%s]: %s\n", job.d_file,
                    job.argument.base, describe_exception(e));
      // The order matters: what the failed dialogue left incomplete must leave the group first, or
      // the commit would put a partial file in place.
      outputs.drop_unfinished();
      outputs.commit();
      throw;
    }
  }
  outputs.commit();
}

void compare_dialogue_files(Game& game, const Options& options) {
  // The driver calls this on every run, so a missing side means there is nothing to do and is not
  // an error.
  if (!options.dcmp_from || !options.dcmp_to) return;
  Dialogue from = load_for_comparison(game, *options.dcmp_from);
  // Both sides are loaded before anything is printed, so a file that cannot be read leaves no
  // partial comparison in the output.
  Dialogue to = load_for_comparison(game, *options.dcmp_to);
  compare_dlg(options.text_out(), from, to, game.dialog, game.female(), options.d_output,
              game.from_index);
}

}  // namespace tazel
