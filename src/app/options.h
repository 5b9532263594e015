// The options of one run: the option table with its help texts, the usage text with its
// paging, the parser that reads the command line into one Options value, and the one place
// where that value takes effect on the rest of the program.
#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/output.h"
#include "base/platform.h"
#include "dialog/emitter.h"
#include "game/settings.h"

namespace tazel {

struct DlgArgument {
  std::string base;  // upper-cased, directory part included
  std::string ext;   // "DLG"
};

// What the command line does to files, kept in the order of its words because each step
// sees what the earlier ones did: opening the log or the text output, and choosing the
// installer scripts of setup mode (which lists the current directory).
struct FileStep {
  enum class Kind { OpenLog, OpenTextOutput, AppendTextOutput, ChooseSetupScripts };
  Kind kind;
  std::string path;    // the file; for ChooseSetupScripts the program's base name
  std::string option;  // the option that asked for it, for the wrong-argument message
};

// Why reading the command line ended before its last word: help, the version, or an error.
struct CommandLineStop {
  enum class Kind {
    Help,             // the usage text on standard output, exit status 0
    Version,          // "tazel 73" on standard output, exit status 0
    BadOption,        // the message and a hint on standard error, exit status 2
    UnknownArgument,  // the message on the console and the log, the usage text, status 1
  };
  Kind kind = Kind::Help;
  std::string message;

  int status() const;
};

// Lists described as "in front" are deques filled with push_front, so they are run from
// the front: in the reverse of the order given.
struct Options {
  std::string program;  // the program path as invoked
  bool load_game = true;

  // For the game loader: --game (in front), --search, --tlkin/TLK argument and --ftlkin.
  std::deque<std::string> game_dirs;
  std::vector<std::string> search_dirs;
  std::optional<std::string> tlk_path;
  std::optional<std::string> ftlk_path;
  // --lang and --game-id, for the game loader; --game-info.
  std::optional<std::string> language;
  std::optional<std::string> game_id;
  bool game_info = false;

  std::deque<std::string> d_files;
  std::deque<DlgArgument> dlg_files;
  std::vector<std::string> baf_files;
  std::vector<std::string> bcs_files;
  std::vector<std::string> tp2_files;  // with setup mode's scripts once applied
  std::vector<std::string> tra_files;
  std::vector<std::string> dout_names;
  std::vector<std::string> tlkmerge_files;
  std::deque<long long> strings;
  std::deque<std::string> strfind_patterns;
  std::deque<std::string> strapp_texts;
  std::deque<std::string> biff_names;
  std::deque<std::string> biff_types;
  std::deque<std::string> biff_patterns;
  std::deque<std::string> biff_get_patterns;
  std::deque<std::string> effect_files;

  std::optional<std::string> tlkout;
  std::optional<std::string> ftlkout;
  std::optional<std::string> traify;
  std::optional<long long> traify_number;
  std::optional<std::string> cmp_from, cmp_to;
  std::optional<std::string> dcmp_from, dcmp_to;
  std::optional<std::string> tcmp_from, tcmp_to;
  std::optional<std::string> tlkcmp_from, tlkcmp_to;
  // --biff-name: a strref at this offset names each --biff-str match.
  std::optional<long long> biff_name_offset;

  std::string out_dir = ".";
  std::optional<std::string> backup_dir;

  bool list_biffs = false;
  bool list_files = false;
  bool testtrans = false;
  bool trans = false;
  DOutputFlags d_output;
  // Answers the installer gives without asking; --yes wins over --uninstall.
  bool always_yes = false;
  bool always_uninstall = false;
  // The automatic installer mode, chosen by a program name holding SETUP or by --autotp.
  bool setup_mode = false;

  bool pause_at_exit = false;

  // --dot: a Graphviz file for each dialogue the run loads or compiles, in this folder;
  // --dot-conditions: with the triggers on the edges.
  std::optional<std::string> dot_dir;
  bool dot_conditions = false;
  // The progress line on a terminal; --no-progress turns it off.
  bool progress = true;

  std::vector<FileStep> file_steps;
  std::optional<CommandLineStop> stop;

  // The text output: standard output unless --textout or --textapp opened a file.
  std::unique_ptr<OutputChannel> text_file;
  OutputChannel& text_out() const {
    return text_file ? *text_file : OutputChannel::standard_output();
  }
};

// Thrown when the command-line handling ends the process with `status`.
struct CommandLineExit {
  int status;
};

// One row of the option table as the usage text shows it, for the manual page and the shell
// completion: the option's name (empty for a heading row), the kind of its argument, and its
// help text, headings included, exactly as printed.
enum class OptionArgument { None, Text, Integer };
struct OptionHelp {
  std::string_view name;
  OptionArgument argument;
  std::string_view help;
};
std::vector<OptionHelp> option_help();

// Prints the usage text on `stream` (standard output or standard error). It pauses for
// Enter every page only when standard input and `stream` are terminals and TERM is not
// exactly "xterm", so that no input meant for something else is read.
void print_usage(ConsoleStream stream);

// Reads words[1..] (words[0] is the program path) into an Options value and touches nothing
// else. With `setup_by_name` setup mode is on before the first word. Reading ends at help
// or at the first error, which `stop` then holds.
Options parse_command_line(const std::vector<std::string>& words, bool setup_by_name);

// Makes `options` take effect: runs its file steps in order, then ends the process for its
// stop (printing what the stop prints, throwing CommandLineExit), then gives the from-index
// its setting. A text output that cannot be opened ends the process as a wrong argument.
void apply_options(Options& options);

// The game loader's settings of the command line: the --game directories (the last given
// first) before `usual_game_dirs`, the search directories after ".", the string tables.
LoaderSettings loader_settings(const Options& options,
                               const std::vector<std::string>& usual_game_dirs);

// The installer scripts of setup mode for the program base name `base`, found in the
// current directory: BASE.TP2; else, when the base holds a "-", the piece after the first
// "-" (up to the next) followed by ".TP2"; else every .TP2 file of the directory, the last
// listed first.
std::vector<std::string> setup_scripts(const std::string& base);

// The program's base name: the last component of its path, upper-cased, extension removed.
std::string program_base_name(const std::string& program_path);

}  // namespace tazel
