#include "app/driver.h"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <filesystem>
#include <functional>

#include "app/archive_jobs.h"
#include "app/compare_jobs.h"
#include "app/dialog_jobs.h"
#include "app/effect_jobs.h"
#include "app/options.h"
#include "app/script_jobs.h"
#include "app/string_jobs.h"
#include "app/translation_compare.h"
#include "base/error.h"
#include "base/exit_commands.h"
#include "base/files.h"
#include "base/game_lock.h"
#include "base/interrupt.h"
#include "base/messages.h"
#include "base/platform.h"
#include "base/progress.h"
#include "base/timers.h"
#include "base/version.h"
#include "dialog/compiler.h"
#include "dialog/dialogue_graph.h"
#include "dialog/translations.h"
#include "game/game.h"
#include "game/game_id.h"
#include "game/languages.h"
#include "install/backup.h"
#include "install/installed_log.h"
#include "install/recovery.h"
#include "install/run.h"
#include "install/transaction.h"
#include "lang/parse.h"
#include "lang/traify.h"

namespace tazel {
namespace {

// A --tlkout file that exists (or a folder in its place) must be writable before anything
// is installed.
void check_tlkout_writable(Options& options) {
  if (!options.tlkout) return;
  if (file_size(*options.tlkout) <= 0 && !is_directory(*options.tlkout)) return;
  const std::string& path = *options.tlkout;
  try {
    if (int error = check_writable(path); error != 0) throw SystemError(error, path);
    log_or_print("[%s] claims to be writeable.\n", path);
    if (!is_regular_file(path)) throw Failure(path + " is a not a regular file");
    log_or_print("[%s] claims to be a regular file.\n", path);
  } catch (const Error&) {
    log_and_print(
        "\nERROR: The file [%s] cannot be written to.\nPerhaps it is in use by another process "
        "(close ShadowKeeper, all Infinity\nEngine games and editors, etc.). It may also be "
        "naturally read-only: use\nWindows Explorer and right-click on the file to pull up its "
        "properties.\nMake sure that the \"read-only\" box is NOT checked. Please fix this\n"
        "problem and try again.\n",
        path);
    options.pause_at_exit = true;
    throw;
  }
}

// Whether the run will write game files, so that it must not run beside another that does.
bool writes_game(const Options& options) {
  return !options.d_files.empty() || !options.baf_files.empty() || !options.tp2_files.empty() ||
         options.tlkout || options.ftlkout || !options.biff_get_patterns.empty();
}

std::string folder_of(const std::string& path) {
  auto slash = path.find_last_of("/\\");
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// The game folder is looked for in the --game folders, the current folder, then the usual
// places of the games. A run that writes takes the lock first, so that what it reads is not
// changed by another run before it saves: the game folder's, or without a game the folder
// of each string table it saves.
Game load_the_game(const Options& options) {
  std::vector<std::string> usual_dirs{"."};
  for (const std::string& candidate : game_dir_candidates()) usual_dirs.push_back(candidate);
  const LoaderSettings settings = loader_settings(options, usual_dirs);
  if (!options.load_game) {
    if (writes_game(options)) {
      for (const auto& table : {options.tlkout, options.ftlkout})
        if (table) lock_game_folder(folder_of(*table));
      // Installer scripts write Tazel.log and the files they name in the current folder.
      if (!options.tp2_files.empty()) lock_game_folder(".");
    }
    return empty_game(settings);
  }
  const std::string game_dir = find_game_dir(settings);
  if (writes_game(options)) {
    lock_game_folder(game_dir);
    // A killed run may have left temporaries where this run only reads.
    remove_temporaries_in(game_dir + "/override");
  }
  return load_game(settings, game_dir);
}

// --tlkout and --ftlkout naming the game's own tables save to those read from its language
// folder.
void save_to_tables_read(const Game& game, Options& options) {
  if (options.tlkout) options.tlkout = table_save_path(game, TableKind::Main, *options.tlkout);
  if (options.ftlkout)
    options.ftlkout = table_save_path(game, TableKind::Female, *options.ftlkout);
}

std::optional<DialogueGraphs> graphs_for(Game& game, const Options& options) {
  if (!options.dot_dir) return std::nullopt;
  return DialogueGraphs(game, *options.dot_dir,
                        options.dot_conditions ? GraphConditions::Shown : GraphConditions::Hidden);
}

void run_comparisons(Game& game, const Options& options) {
  if (options.cmp_from && options.cmp_to)
    compare_bytes(*options.cmp_from, *options.cmp_to, options.text_out());
  compare_dialogue_files(game, options);
  if (options.tlkcmp_from && options.tlkcmp_to)
    compare_tlk(*options.tlkcmp_from, *options.tlkcmp_to, options.text_out());
  if (options.tcmp_from && options.tcmp_to)
    compare_translations(*options.tcmp_from, *options.tcmp_to, options.text_out());
}

// A .TP2 run in a game folder saves the string tables it adds to, as the setup program
// does: otherwise its files would refer to strings that were never saved.
void save_tables_of_installer_runs(const Game& game, Options& options) {
  if (options.tp2_files.empty() || !options.load_game) return;
  if (!options.tlkout) options.tlkout = game.dialog_path;
  if (!options.ftlkout && game.dialogf) options.ftlkout = game.dialogf_path;
}

bool lies_inside(const std::string& path, const std::string& folder) {
  std::error_code error;
  const std::filesystem::path inner = std::filesystem::weakly_canonical(path, error);
  if (error) return false;
  const std::filesystem::path outer = std::filesystem::weakly_canonical(folder, error);
  if (error) return false;
  auto [end, rest] = std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end());
  return end == outer.end();
}

// Dialogues or scripts (`what`) that refer to new strings the run does not save: refused
// when they would go into the game, where they would name strings that do not exist;
// elsewhere only a warning.
void check_new_strings_saved(const Game& game, const Options& options, std::size_t added,
                             const char* what = "dialogues") {
  if (added == 0 || options.tlkout) return;
  if (options.load_game && lies_inside(options.out_dir, game.game_dir)) {
    log_and_print(
        "ERROR: the %s compiled into [%s] refer to %d new strings that this run does not "
        "save, so nothing is written: give --tlkout (for example --tlkout dialog.tlk) to save "
        "them with the %s\n",
        what, options.out_dir, added, what);
    throw Failure("new strings without --tlkout");
  }
  log_and_print(
      "WARNING: the %s compiled into [%s] refer to %d new strings that are not saved (no "
      "--tlkout)\n",
      what, options.out_dir, added);
}

// The .BAF files, compiled into the output directory with the same care for their new
// strings as the dialogues.
void compile_baf_files(Game& game, IdsLibrary& ids, const Translations& translations,
                       const Options& options, const FileWriter& writer, SaveGroup& saves) {
  const std::size_t queued_before = game.new_strings.queue.size();
  compile_scripts(game, ids, translations, options, writer, saves);
  check_new_strings_saved(game, options, game.new_strings.queue.size() - queued_before, "scripts");
}

// The D files, parsed from the front of their list, then compiled as one batch into the
// output directory.
void compile_d_files(Game& game, const Translations& translations, const Options& options,
                     const FileWriter& writer, SaveGroup& saves) {
  DBatch batch(game, translations);
  const std::size_t queued_before = game.new_strings.queue.size();
  {
    ProgressTask progress("D files parsed", options.d_files.size());
    for (const auto& file : options.d_files) {
      batch.queue_file(file);
      progress.advance();
    }
  }
  batch.process_and_save(options.out_dir, writer, saves);
  check_new_strings_saved(game, options, game.new_strings.queue.size() - queued_before);
}

void save_table(const std::optional<std::string>& path, const Tlk& table, const FileWriter& writer,
                SaveGroup& saves) {
  if (!path) return;
  auto out = writer.open_for_writing(*path, WriteMode::Binary, saves, SaveRank::StringTable);
  save_tlk(*path, table, *out);
}

// The tables that changed, to the paths given, staged with the run's dialogues.
void save_changed_tables(const Game& game, const std::optional<std::string>& tlkout,
                         const std::optional<std::string>& ftlkout, const FileWriter& writer,
                         SaveGroup& saves) {
  if (game.dialog_modified) save_table(tlkout, game.dialog, writer, saves);
  if (game.dialogf && game.dialogf_modified) save_table(ftlkout, *game.dialogf, writer, saves);
}

void save_changed_tables(const Game& game, const Options& options, const FileWriter& writer,
                         SaveGroup& saves) {
  save_changed_tables(game, options.tlkout, options.ftlkout, writer, saves);
}

// Puts the strings queued so far into the tables and commits the tables that changed with
// what `saves` holds, the tables first.
void commit_with_tables(Game& game, const Options& options, const FileWriter& writer,
                        SaveGroup& saves) {
  append_queued_strings(game);
  save_changed_tables(game, options, writer, saves);
  saves.commit();
  game.dialog_modified = false;
  game.dialogf_modified = false;
}

// After each installer component, when the run saves the string tables: the strings queued
// so far join the tables, which are saved at once, so that the component's files never
// refer to strings that are not on disk.
std::function<void()> table_commit(Game& game, const Options& options, FileWriter writer) {
  if (!options.tlkout && !options.ftlkout) return {};
  return [&game, &options, writer] {
    SaveGroup tables(locked_game_folder());
    commit_with_tables(game, options, writer, tables);
  };
}

// What a run puts back of a component that an earlier run left unfinished belongs to the
// game's own tables: the strings go back into the tables the game was read from.
std::function<void()> game_table_commit(Game& game, FileWriter writer) {
  return [&game, writer] {
    SaveGroup tables(locked_game_folder());
    const std::optional<std::string> female =
        game.dialogf ? std::optional<std::string>(game.dialogf_path) : std::nullopt;
    save_changed_tables(game, game.dialog_path, female, writer, tables);
    tables.commit();
    game.dialog_modified = false;
    game.dialogf_modified = false;
  };
}

// Before a run that writes the game reads or changes anything, what an earlier run left
// unfinished is put back.
void recover_game(Game& game, const Options& options, const FileWriter& writer,
                  WriteObserver* user_backup) {
  if (!writes_game(options)) return;
  if (options.load_game) {
    recover_unfinished_components(game, game_table_commit(game, writer), user_backup);
    return;
  }
  // Without the game's string tables the strings could not be put back; installing over
  // the marked components would replace their lists.
  if (!options.tp2_files.empty() && installed_log_names_unfinished_work()) {
    log_and_print(
        "ERROR: [%s] marks components that an earlier run left unfinished, which a run without "
        "the game cannot put back: run Tazel with the game first\n",
        k_installed_log_file);
    throw Failure("unfinished components in " + std::string(k_installed_log_file));
  }
}

// A file named on the command line that does not exist fails the job that needed it; an
// empty one is read as empty.
void check_exists(const std::string& file) {
  if (!is_regular_file(file) && !is_directory(file)) throw SystemError(ENOENT, file);
}

void load_translation_files(Translations& translations, const Options& options) {
  for (const auto& file : options.tra_files) {
    try {
      check_exists(file);
    } catch (const Error& e) {
      log_and_print("ERROR: problem parsing TRA file [%s]: %s\n", file, e.describe());
      throw;
    }
    translations.load_tra_file(file);
  }
}

// The installer scripts, after what the command line compiled is in place (the scripts may
// read it), and with the tables saved after each component when the run saves them.
void run_installer_scripts(Game& game, Translations& translations, InstallerState& installer,
                           Options& options, const FileWriter& writer, SaveGroup& saves) {
  if (options.tp2_files.empty()) return;
  options.pause_at_exit = true;
  if (!saves.empty()) commit_with_tables(game, options, writer, saves);
  installer.always_yes = options.always_yes;
  installer.always_uninstall = options.always_uninstall;
  installer.installed_log = load_installed_log();
  for (const std::string& file : options.tp2_files) {
    try {
      check_exists(file);
      if (file_size(file) <= 0) continue;
      TpFile tp = parse_tp2_file(file);
      run_tp2(game, translations, installer, file, tp, table_commit(game, options, writer));
    } catch (const UnfinishedWork&) {
      throw;
    } catch (const std::exception& e) {
      log_and_print("ERROR: problem parsing TP file [%s]: %s\n", file, describe_exception(e));
      throw;
    }
  }
}

void print_success_messages(const InstallerState& installer) {
  for (const std::string& message : installer.success_messages) log_and_print("%s", message);
}

// The game, then every job the command line asked for, in their fixed order, and last the
// string tables.
void run_jobs(Options& options, InstallerState& installer, RunOutcome& outcome) {
  // Until the jobs end, an interrupt removes the run's temporaries and says how to go on.
  InterruptHandling interrupts;
  // With --backup, every file the run is about to overwrite is copied there first.
  std::unique_ptr<BackupJournal> backup;
  if (options.backup_dir) backup = BackupJournal::into_folder(*options.backup_dir);
  const FileWriter writer = backup ? FileWriter(*backup) : FileWriter();
  installer.user_backup = backup.get();
  Game game = load_the_game(options);
  game.from_index = FromIndex(options.d_output.from ? FromNotes::Kept : FromNotes::Skipped);
  recover_game(game, options, writer, backup.get());
  save_to_tables_read(game, options);
  save_tables_of_installer_runs(game, options);
  std::optional<DialogueGraphs> graphs = graphs_for(game, options);
  if (graphs) game.on_dialogue_saved = [&graphs](const Dialogue& d) { graphs->write(d); };
  // The dialogues and string tables of the run, put in place together at its end.
  SaveGroup saves(locked_game_folder());
  if (options.game_info) options.text_out().write(describe_game(game));
  // The command line's translations, under those of each installer script.
  Translations translations;
  if (options.traify && options.dout_names.size() == 1)
    traify(*options.traify, options.dout_names.front(), options.traify_number.value_or(0),
           writer);
  run_comparisons(game, options);
  outcome.requests_not_done += show_strings(game, options.strings);
  if (!options.strfind_patterns.empty()) find_strings(game, options.strfind_patterns);
  outcome.requests_not_done += run_archive_jobs(game, options, writer);
  queue_appended_strings(game, options.strapp_texts);
  dlg_to_d(game, options, writer, graphs ? &*graphs : nullptr);
  // The game's IDS files, read once for all the scripts of the run.
  IdsLibrary ids(game_ids_reader(game));
  decompile_scripts(game, ids, options, writer);
  load_translation_files(translations, options);
  if (options.testtrans) test_translations(options.text_out(), game, translations);
  compile_d_files(game, translations, options, writer, saves);
  compile_baf_files(game, ids, translations, options, writer, saves);
  check_tlkout_writable(options);
  run_installer_scripts(game, translations, installer, options, writer, saves);
  list_effects(game, options.text_out(), options.effect_files);
  append_queued_strings(game);
  for (const auto& file : options.tlkmerge_files) merge_tlk(game, file);
  save_changed_tables(game, options, writer, saves);
  saves.commit();
  print_success_messages(installer);
}

void run_exit_commands() {
  const auto& commands = exit_commands();
  for (auto it = commands.rbegin(); it != commands.rend(); ++it) {
    log_or_print("Executing: [%s]\n", *it);
    try {
      run_command(interpreter_command_line(*it));
    } catch (const Error& e) {
      log_and_print("ERROR: %s\n", e.describe());
    }
  }
}

// The pause keeps a console window open for someone to read it: only when a person can
// answer, and not when the answers were given on the command line.
bool pauses_at_exit(const Options& options) {
  return options.pause_at_exit && !options.always_yes && !options.always_uninstall &&
         is_terminal(ConsoleStream::Input);
}

void exit_sequence(const Options& options, const std::string* failure) {
  set_progress_display(ProgressDisplay::Off);
  // Another run may start while this one waits at the pause.
  unlock_game_folder();
  if (failure != nullptr) log_and_print("\nERROR: %s\n", *failure);
  if (OutputChannel* log = log_channel()) {
    try {
      print_timings(*log, "\n\t\tTazel Timings\n");
      log->flush();
    } catch (const Error&) {
      // A log that can no longer be written must not keep the run from ending normally.
    }
  }
  if (pauses_at_exit(options)) {
    print_console("\nPress ENTER to exit.\n");
    read_console_line();
  }
  run_exit_commands();
  close_log();
}

}  // namespace

int run_program(const std::vector<std::string>& words) {
  set_command_line(words);
  Options options;
  const std::string program = words.empty() ? "" : words[0];
  std::string failure;
  RunOutcome outcome;
  InstallerState installer;
  try {
    const bool setup_by_name = program_base_name(program).find("SETUP") != std::string::npos;
    if (!setup_by_name && words.size() <= 1) {
      log_and_print("[%s] Tazel version %s\n", program, version);
      print_usage(ConsoleStream::Error);
      return 1;
    }
    options = parse_command_line(words, setup_by_name);
    // The version alone, for scripts that read it.
    bool version_only = options.stop && options.stop->kind == CommandLineStop::Kind::Version;
    if (!version_only) log_and_print("[%s] Tazel version %s\n", program, version);
    apply_options(options);
    set_progress_display(options.progress ? ProgressDisplay::OnTerminal : ProgressDisplay::Off);
    run_jobs(options, installer, outcome);
  } catch (const CommandLineExit& exit) {
    return exit.status;
  } catch (const std::exception& e) {
    failure = describe_exception(e);
    outcome.main_failed = true;
  }
  outcome.failed_components = installer.failed_components;
  exit_sequence(options, outcome.main_failed ? &failure : nullptr);
  outcome.errors_printed = errors_printed();
  return outcome.exit_status();
}

}  // namespace tazel
