/*
 * Turns the command line into an Options value, then acts on the parts that open files or end the
 * run. Reading only records: each option word is looked up in a static table whose row holds its
 * help and the function that sets its field, and the first word that is refused, or that asks for
 * help or the version, leaves a stop. Applying comes second: it runs the recorded file steps in
 * order, reports the stop by throwing CommandLineExit, and then checks the game id. The same table
 * feeds the printed usage and the exported help rows.
 */
#include "app/options.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <variant>

#include "base/bytes.h"
#include "base/error.h"
#include "base/files.h"
#include "base/paths.h"
#include "base/messages.h"
#include "base/version.h"
#include "game/game_id.h"
#include "game/settings.h"

namespace tazel {
namespace {

using FlagAction = void (*)(Options&);
using TextAction = void (*)(Options&, const std::string& value);
using IntegerAction = void (*)(Options&, long long value);
using Action = std::variant<std::monostate, FlagAction, TextAction, IntegerAction>;

// Only Option rows can match a word of the command line. The two heading kinds are told apart by
// print_usage alone, for layout and paging.
enum class RowKind {
  Option,
  // A heading printed on the lines after the option before it; not counted for paging.
  Heading,
  // A heading that is an entry of the list: printed after an empty option name and counted
  // for paging like an option.
  HeadingEntry,
};

// The pointers refer to string literals in option_table, so a row owns no memory. Which
// alternative the action holds decides whether the option takes no value, a text or an integer;
// there is no separate field for that.
struct OptionRow {
  RowKind kind;
  const char* name;  // empty for a heading
  const char* help;  // for a heading, its title
  Action action;
};

// A parameter of plain function pointer type lets the captureless lambdas of the table convert and
// fixes which alternative of Action is stored. A lambda with captures would not convert, so an
// action can reach nothing but the Options it is given.
OptionRow flag(const char* name, const char* help, FlagAction action) {
  return {RowKind::Option, name, help, action};
}
OptionRow text(const char* name, const char* help, TextAction action) {
  return {RowKind::Option, name, help, action};
}
OptionRow integer(const char* name, const char* help, IntegerAction action) {
  return {RowKind::Option, name, help, action};
}
// The empty braces pick the first alternative of Action, std::monostate. No code may run the
// action of such a row; option_help reports it as taking no argument.
OptionRow heading(const char* title) {
  return {RowKind::Heading, "", title, {}};
}
OptionRow heading_entry(const char* title) {
  return {RowKind::HeadingEntry, "", title, {}};
}

// File work is queued here, not done, so that reading the command line touches no file. `option`
// is used only in the error for a text output that cannot be opened, so other steps pass an empty
// one. For ChooseSetupScripts `path` is the program's base name, not a file.
void add_file_step(Options& o, FileStep::Kind kind, const std::string& path,
                   const std::string& option) {
  o.file_steps.push_back(FileStep{kind, path, option});
}

// Setup mode, from the program name or --autotp: pause at exit, dialog.tlk and dialogf.tlk
// in and out, a log named after the program, and the installer scripts it finds.
void switch_on_setup_mode(Options& o) {
  const std::string base = program_base_name(o.program);
  o.setup_mode = true;
  o.pause_at_exit = true;
  // These are plain assignments, so the order of words decides. With `--autotp --tlkout x.tlk` the
  // output is x.tlk; with `--tlkout x.tlk --autotp` it is dialog.tlk again. When the mode comes
  // from the program name it is set before any word is read, and later options can replace its
  // paths.
  o.tlk_path = "dialog.tlk";
  o.ftlk_path = "dialogf.tlk";
  o.tlkout = "dialog.tlk";
  o.ftlkout = "dialogf.tlk";
  // The log step is queued ahead of the script search, so the log is set by the time the folders
  // are looked through.
  add_file_step(o, FileStep::Kind::OpenLog, base + ".DEBUG", "");
  add_file_step(o, FileStep::Kind::ChooseSetupScripts, base, "");
}

// Built on the first call and never changed afterwards, so pointers to its rows and their names
// stay valid for the rest of the run.
const std::vector<OptionRow>& option_table() {
  using Value = const std::string&;
  // Row order is the order of the printed list, and a heading covers the rows after it. The last
  // heading has no rows because print_usage writes the help and version lines itself after the
  // loop, so new rows belong above it. Options that go to the front of their list end up reversed:
  // `--string 5 --string 7` gives 7, 5, while `--search a --search b` gives a, b.
  static const std::vector<OptionRow> table = {
      heading("General Input Options"),
      text("--game", "X\tset main game directory to X",
           [](Options& o, Value x) { o.game_dirs.push_front(x); }),
      flag("--nogame", "\tdo not load any default game files",
           [](Options& o) { o.load_game = false; }),
      text("--search", "X\tlook in X for input files (cumulative)",
           [](Options& o, Value x) { o.search_dirs.push_back(x); }),
      text("--tlkin", "X\tuse X as DIALOG.TLK", [](Options& o, Value x) { o.tlk_path = x; }),
      text("--ftlkin", "X\tuse X as DIALOGF.TLK", [](Options& o, Value x) { o.ftlk_path = x; }),
      text("--tlkmerge", "X\tmerge X into loaded DIALOG.TLK",
           [](Options& o, Value x) { o.tlkmerge_files.push_back(x); }),
      flag("--autotp", "\tuse DIALOG[F].TLK, read all TP files and make a log",
           switch_on_setup_mode),
      flag("--yes", "\tanswer all TP2 questions with 'Yes'",
           [](Options& o) { o.always_yes = true; }),
      flag("--uninstall", "\tanswer all TP2 questions with 'Uninstall'",
           [](Options& o) { o.always_uninstall = true; }),
      heading("General Output Options"),
      text("--out", "X\temit all output files in directory X",
           [](Options& o, Value x) { o.out_dir = x; }),
      text("--backup", "X\tbackup files to directory X before overwriting",
           [](Options& o, Value x) { o.backup_dir = x; }),
      text("--tlkout", "X\temit X as new DIALOG.TLK", [](Options& o, Value x) { o.tlkout = x; }),
      text("--ftlkout", "X\temit X as new DIALOGF.TLK", [](Options& o, Value x) { o.ftlkout = x; }),
      heading("D Options"),
      text("--transin", "X\tuse translation file X (cumulative)",
           [](Options& o, Value x) { o.tra_files.push_back(x); }),
      flag("--testtrans", "\ttest all translations files", [](Options& o) { o.testtrans = true; }),
      flag("--noheader", "\tdo not emit .D header comments",
           [](Options& o) { o.d_output.header = false; }),
      flag("--nofrom", "\tdo not emit .D \"// from:\" comments",
           [](Options& o) { o.d_output.from = false; }),
      flag("--nocom", "\tdo not emit ANY .D comments",
           [](Options& o) { o.d_output.comments = false; }),
      flag("--text", "\temit string text with refs in comments",
           [](Options& o) { o.d_output.text = true; }),
      text("--dout", "X\tname of output .D file to emit (cumulative)",
           [](Options& o, Value x) { o.dout_names.push_back(x); }),
      text("--traify", "X\tconvert .D file X to use TRAs (use with --dout)",
           [](Options& o, Value x) { o.traify = x; }),
      integer("--traify#", "X\tstart --traify .TRA file at @X",
              [](Options& o, long long n) { o.traify_number = n; }),
      flag("--transref", "\temit string reference numbers in TRA files",
           [](Options& o) { o.d_output.transref = true; }),
      flag("--trans", "\temit coupled .D and .TRA files", [](Options& o) { o.trans = true; }),
      text("--dot", "X\twrite a Graphviz file of each dialogue loaded or compiled into folder X",
           [](Options& o, Value x) { o.dot_dir = x; }),
      flag("--dot-conditions", "\tshow the triggers of replies in --dot graphs",
           [](Options& o) { o.dot_conditions = true; }),
      heading("TLK String Options"),
      integer("--string", "X\tdisplay string reference #X (cumulative)",
              [](Options& o, long long n) { o.strings.push_front(n); }),
      text("--strfind", "X\tdisplay strings that contain X (cumulative, regexp allowed)",
           [](Options& o, Value x) { o.strfind_patterns.push_front(x); }),
      text("--strapp", "X\tappend string X to DIALOG.TLK (cumulative)",
           [](Options& o, Value x) { o.strapp_texts.push_front(x); }),
      heading("BIFF Options"),
      text("--textout", "X\tput text output in file X",
           [](Options& o, Value x) {
             add_file_step(o, FileStep::Kind::OpenTextOutput, x, "--textout");
           }),
      text("--textapp", "X\tappend text output to end of file X",
           [](Options& o, Value x) {
             add_file_step(o, FileStep::Kind::AppendTextOutput, x, "--textapp");
           }),
      flag("--list-biffs", "\tenumerate all BIFF files in CHITIN.KEY",
           [](Options& o) { o.list_biffs = true; }),
      flag("--list-files", "\tenumerate all resource files in CHITIN.KEY",
           [](Options& o) { o.list_files = true; }),
      text("--biff", "X\tenumerate contents of BIFF file X (cumulative)",
           [](Options& o, Value x) { o.biff_names.push_front(to_upper(x)); }),
      text("--biff-type", "X\texamine all BIFF resources of extension X ... (cumulative)",
           [](Options& o, Value x) { o.biff_types.push_front(x); }),
      text("--biff-str", "X\t... and list those containing X (cumulative, regexp allowed)",
           [](Options& o, Value x) { o.biff_patterns.push_front(x); }),
      integer("--biff-name", "X\tassume matching items have a strref name at offset X",
              [](Options& o, long long n) { o.biff_name_offset = n; }),
      text("--biff-get", "X\textract resource X from game BIFFs (cumulative, regexp allowed)",
           [](Options& o, Value x) { o.biff_get_patterns.push_front(x); }),
      heading_entry("ITM/SPL Options"),
      text("--list-eff", "X\tlist effects in resource X",
           [](Options& o, Value x) { o.effect_files.push_front(x); }),
      heading_entry("Comparison Options"),
      text("--cmp-from", "X\temit WRITE_BYTEs to turn this file ...",
           [](Options& o, Value x) { o.cmp_from = x; }),
      text("--cmp-to", "X\t... into this one", [](Options& o, Value x) { o.cmp_to = x; }),
      text("--dcmp-from", "X\temit REPLACEs to turn this DLG file ...",
           [](Options& o, Value x) { o.dcmp_from = x; }),
      text("--dcmp-to", "X\t... into this one", [](Options& o, Value x) { o.dcmp_to = x; }),
      text("--tcmp-from", "X\tcompare this TRA file (or directory of TRA files)...",
           [](Options& o, Value x) { o.tcmp_from = x; }),
      text("--tcmp-to", "X\t... with this one (or this directory)",
           [](Options& o, Value x) { o.tcmp_to = x; }),
      text("--tlkcmp-from", "X\temit STRING_SETs to convert this TLK file ...",
           [](Options& o, Value x) { o.tlkcmp_from = x; }),
      text("--tlkcmp-to", "X\t... into this one", [](Options& o, Value x) { o.tlkcmp_to = x; }),
      heading_entry("Game Options"),
      text("--lang", "X\tuse the string tables of language folder lang/X",
           [](Options& o, Value x) { o.language = x; }),
      text("--game-id", "X\ttake the game to be game X (bg1, soa, tob, bg2ee, ...)",
           [](Options& o, Value x) { o.game_id = x; }),
      flag("--game-info", "\tshow the game's id, markers, language and string tables",
           [](Options& o) { o.game_info = true; }),
      heading_entry("Log Options"),
      text("--log", "X\tlog output and details to X",
           [](Options& o, Value x) { add_file_step(o, FileStep::Kind::OpenLog, x, ""); }),
      flag("--autolog", "\tlog output and details to TSETUP.DEBUG",
           [](Options& o) { add_file_step(o, FileStep::Kind::OpenLog, "TSETUP.DEBUG", ""); }),
      flag("--no-progress", "\tdo not show a progress line on the terminal",
           [](Options& o) { o.progress = false; }),
      heading("Help Options"),
  };
  return table;
}

// Matches the whole name exactly, without abbreviations, and returns null when there is none.
// Because heading rows are skipped, a row returned from here always has a real action, which
// run_option relies on when it falls through to the text case.
const OptionRow* find_option(const std::string& word) {
  for (const auto& row : option_table()) {
    if (row.kind == RowKind::Option && word == row.name) return &row;
  }
  return nullptr;
}

void print_error(const std::string& text) {
  auto& err = OutputChannel::standard_error();
  err.write(text);
  err.flush();
}

// Any stream other than Output, Input included, maps to standard error.
OutputChannel& channel_of(ConsoleStream stream) {
  return stream == ConsoleStream::Output ? OutputChannel::standard_output()
                                         : OutputChannel::standard_error();
}

// A bad option is told in one line and a hint, so that the line stays on the screen.
[[noreturn]] void bad_option_exit(const std::string& message) {
  print_error(message);
  print_error("Try 'tazel --help' for the list of options.\n");
  throw CommandLineExit{2};
}

// Builds the stop without printing it. The message is shown later by report_stop, after the file
// steps met before the bad word have run.
CommandLineStop bad_option(std::string message) {
  return {CommandLineStop::Kind::BadOption, std::move(message)};
}

// Reads a file argument by its extension; false for an extension the program does not take.
bool add_file_argument(const std::string& word, Options& options) {
  // Only the comparison uses the upper-cased extension, so `x.baf` and `X.BAF` are both taken. The
  // lists keep the word as typed, except for DLG, which is stored as an upper-case resource name
  // and extension.
  auto [base, ext] = split_ext(to_upper(word));
  if (ext == "D") {
    // D files go to the front, so `a.d b.d` is stored as b.d, a.d. The BAF, BCS, TP2 and TRA lists
    // keep the order of the command line.
    options.d_files.push_front(word);
  } else if (ext == "DLG") {
    options.dlg_files.push_front({base, "DLG"});
  } else if (ext == "BAF") {
    options.baf_files.push_back(word);
  } else if (ext == "BCS") {
    options.bcs_files.push_back(word);
  } else if (ext == "EFF" || ext == "ITM" || ext == "SPL") {
    // Shares its list with --list-eff, which adds at the front while arguments go to the back:
    // `--list-eff A.ITM b.spl --list-eff C.EFF` gives C.EFF, A.ITM, b.spl.
    options.effect_files.push_back(word);
  } else if (ext == "TLK") {
    // Sets the same field as --tlkin, so the last of the two on the command line wins.
    options.tlk_path = word;
  } else if (ext == "TP" || ext == "TP2") {
    options.tp2_files.push_back(word);
  } else if (ext == "TRA") {
    options.tra_files.push_back(word);
  } else {
    return false;
  }
  return true;
}

// An option word as met: its name, and the value joined to it as --name=value.
struct OptionWord {
  // A joined value that is present but empty, as in `--out=`, differs from no joined value:
  // run_option takes the empty text and does not look at the next word.
  std::string name;
  std::optional<std::string> joined_value;
};

// Splits at the first equals sign only, so `--log=a=b` gives the name `--log` and the value `a=b`.
// A word that does not start with two dashes is left whole, equals sign and all.
OptionWord split_option_word(const std::string& word) {
  auto equals = word.find('=');
  if (word.compare(0, 2, "--") != 0 || equals == std::string::npos) return {word, std::nullopt};
  return {word.substr(0, equals), word.substr(equals + 1)};
}

// Runs the option `row` met at words[i] as `option`; returns the index of the last word it
// used, or nullopt after recording why reading stops.
std::optional<std::size_t> run_option(const OptionRow& row, const OptionWord& option,
                                      const std::vector<std::string>& words, std::size_t i,
                                      Options& options) {
  // Safe to index, since reading starts at word 1 and so an option word implies a word 0.
  const std::string& program = words[0];
  if (const auto* set = std::get_if<FlagAction>(&row.action)) {
    // `--yes=1` and even `--yes=` are refused here, so that a value is never dropped silently.
    if (option.joined_value) {
      options.stop =
          bad_option(fmt::sprintf("%s: option `%s' takes no argument.\n", program, option.name));
      return std::nullopt;
    }
    (*set)(options);
    return i;
  }
  // A joined value uses up only the option word itself, a separate one the next word too. The next
  // word is taken whatever it looks like: `--out --trans` sets the output folder to `--trans` and
  // does not switch that option on.
  std::size_t last = option.joined_value ? i : i + 1;
  if (last >= words.size()) {
    options.stop =
        bad_option(fmt::sprintf("%s: option `%s' needs an argument.\n", program, option.name));
    return std::nullopt;
  }
  // Both branches are const strings that outlive this call, so the reference binds to one of them
  // without a copy.
  const std::string& value = option.joined_value ? *option.joined_value : words[last];
  if (const auto* set = std::get_if<IntegerAction>(&row.action)) {
    // The number is checked before the action runs, so a wrong one leaves the option's field as it
    // was.
    auto parsed = parse_integer(value);
    if (!parsed) {
      options.stop = bad_option(fmt::sprintf("%s: wrong argument `%s'; option `%s' expects %s.\n",
                                             program, value, option.name, "an integer"));
      return std::nullopt;
    }
    (*set)(options, *parsed);
  } else {
    // The flag and integer cases are done and find_option returns no heading, so the text
    // alternative is the only one left; on any other, std::get would throw.
    std::get<TextAction>(row.action)(options, value);
  }
  return last;
}

// These spellings have no row in the table. They are tested on the whole word, so `--help=x` does
// not count as help and ends as an unknown option.
bool is_help_word(const std::string& word) {
  return word == "-help" || word == "--help" || word == "-h";
}

// Reads a file argument; false after recording why reading stops.
bool read_file_argument(const std::string& word, Options& options) {
  if (add_file_argument(word, options)) return true;
  options.stop = {CommandLineStop::Kind::UnknownArgument,
                  fmt::sprintf("Unknown argument: [%s]\n\n", word)};
  return false;
}

// Reads the option word at words[i] and any value it takes; returns the index of the last
// word used, or nullopt when reading stops there.
std::optional<std::size_t> read_option(const std::vector<std::string>& words, std::size_t i,
                                       Options& options) {
  const std::string& word = words[i];
  // Help and version stop the reading like an error does: in `--help --bogus` the second word is
  // never looked at, and in `--bogus --help` the help is never reached.
  if (is_help_word(word) || word == "--version") {
    options.stop = {word == "--version" ? CommandLineStop::Kind::Version
                                        : CommandLineStop::Kind::Help,
                    ""};
    return std::nullopt;
  }
  OptionWord option = split_option_word(word);
  const OptionRow* row = find_option(option.name);
  if (row == nullptr) {
    options.stop = bad_option(fmt::sprintf("%s: unknown option `%s'.\n", words[0], option.name));
    return std::nullopt;
  }
  return run_option(*row, option, words, i, options);
}

// A file that cannot be opened is reported as a wrong argument of the option that named it, with
// status 2. Each success replaces the channel held in text_file, so with `--textout a --textapp b`
// both files are opened, a is emptied, and b receives the output.
void open_text_output(Options& options, const FileStep& step, OpenMode how) {
  try {
    options.text_file = OutputChannel::open_file(step.path, WriteMode::Text, how);
  } catch (const Error&) {
    bad_option_exit(fmt::sprintf("%s: wrong argument `%s'; option `%s' expects %s.\n",
                                 options.program, step.path, step.option, "a writable file"));
  }
}

void run_file_step(Options& options, const FileStep& step) {
  switch (step.kind) {
    case FileStep::Kind::OpenLog:
      set_log(step.path);
      break;
    case FileStep::Kind::OpenTextOutput:
      open_text_output(options, step, OpenMode::Truncate);
      break;
    case FileStep::Kind::AppendTextOutput:
      open_text_output(options, step, OpenMode::Append);
      break;
    case FileStep::Kind::ChooseSetupScripts: {
      // In front of the scripts named on the command line, as if chosen before them.
      std::vector<std::string> chosen = setup_scripts(step.path);
      options.tp2_files.insert(options.tp2_files.begin(), chosen.begin(), chosen.end());
      break;
    }
  }
}

// Never returns: every kind ends in a CommandLineExit. Help that was asked for goes to standard
// output, while usage shown because of an unknown argument goes to standard error.
[[noreturn]] void report_stop(const CommandLineStop& stop) {
  switch (stop.kind) {
    case CommandLineStop::Kind::Help:
      print_usage(ConsoleStream::Output);
      break;
    case CommandLineStop::Kind::Version:
      print_console("tazel %s\n", version);
      break;
    case CommandLineStop::Kind::BadOption:
      // No break is needed, because this call throws. The status it carries, 2, is the one
      // status() gives for the same kind, and the two have to be kept equal.
      bad_option_exit(stop.message);
    case CommandLineStop::Kind::UnknownArgument:
      emit_log_and_print(stop.message);
      print_usage(ConsoleStream::Error);
      break;
  }
  throw CommandLineExit{stop.status()};
}

// A --game-id the game table does not know is a wrong argument.
void check_game_id(const Options& options) {
  // Without --game-id there is nothing to check.
  if (!options.game_id || is_known_game_id(*options.game_id)) return;
  std::string known;
  // Joins the ids with single spaces and no leading one: the separator is empty while the list is
  // still empty.
  for (std::string_view id : known_game_ids()) known += (known.empty() ? "" : " ") + std::string(id);
  bad_option_exit(fmt::sprintf("%s: wrong argument `%s'; option `%s' expects %s.\n",
                               options.program, *options.game_id, "--game-id", "one of " + known));
}

}  // namespace

// Derives the argument kind from the stored action, so it cannot disagree with how the option is
// read. Headings are included, in table order; a caller can tell them by their empty name.
std::vector<OptionHelp> option_help() {
  std::vector<OptionHelp> rows;
  for (const auto& row : option_table()) {
    OptionArgument argument = std::holds_alternative<TextAction>(row.action) ? OptionArgument::Text
                              : std::holds_alternative<IntegerAction>(row.action)
                                  ? OptionArgument::Integer
                                  : OptionArgument::None;
    rows.push_back({row.name, argument, row.help});
  }
  return rows;
}

// Help and version are successes. An unknown argument gives 1 and a bad option 2, so a script can
// tell them apart.
int CommandLineStop::status() const {
  switch (kind) {
    case Kind::Help:
    case Kind::Version:
      return 0;
    case Kind::BadOption:
      return 2;
    case Kind::UnknownArgument:
      return 1;
  }
  return 2;
}

// Prints the table to the chosen stream and pauses between pages when a person seems to be reading
// at a terminal.
void print_usage(ConsoleStream stream) {
  auto& out = channel_of(stream);
  out.write(fmt::sprintf(
      "\t\tTazel (verison %s: \"%s\")\n\nusage: Tazel [options] D,DLG,TRA,TP,TP2-files\n", version,
      release_name));
  const char* term = std::getenv("TERM");
  // All conditions must hold to page, so output sent to a file or pipe never waits for a key. TERM
  // may be unset, hence the null test before the string is built. The comparison is exact: `xterm`
  // turns paging off, `xterm-256color` does not.
  bool paged = (term == nullptr || std::string(term) != "xterm") &&
               is_terminal(ConsoleStream::Input) && is_terminal(stream);
  int counter = 0;
  for (const auto& row : option_table()) {
    if (row.kind == RowKind::Heading) {
      out.write(fmt::sprintf("\n%s:\n\n", row.help));
      continue;
    }
    // Ordinary headings skip this count. The first pause comes before the eleventh counted row.
    // That row is then printed with the counter back at 0, so each later page holds eleven counted
    // rows.
    if (++counter > 10 && paged) {
      out.write("\n\t\tPress Enter For More Options\n");
      // A null argument flushes all open C output streams, so that pending text is not held back
      // while the program waits for Enter.
      std::fflush(nullptr);
      read_console_line();
      counter = 0;
    }
    if (row.kind == RowKind::HeadingEntry)
      out.write(fmt::sprintf("   \n%s:\n\n", row.help));
    else
      out.write(fmt::sprintf("  %s %s\n", row.name, row.help));
  }
  out.write("  -help\t\tdisplay this list of options\n");
  out.write("  --help\tdisplay this list of options\n");
  out.write("  -h\t\tdisplay this list of options\n");
  out.write("  --version\tdisplay the version number and exit\n");
  out.flush();
}

// Records everything and opens or prints nothing; call apply_options on the result to act on it.
// Reading ends at the first stop, with the options before it kept and the words after it ignored.
Options parse_command_line(const std::vector<std::string>& words, bool setup_by_name) {
  Options options;
  options.program = words.empty() ? "" : words[0];
  // Comes before the loop so that the user's own options are applied on top of the setup defaults.
  if (setup_by_name) switch_on_setup_mode(options);
  bool options_ended = false;
  for (std::size_t i = 1; i < words.size(); ++i) {
    const std::string& word = words[i];
    // The empty test guards the look at the first character. A lone `-` counts as an option word
    // and is refused as unknown.
    if (options_ended || word.empty() || word[0] != '-') {
      if (!read_file_argument(word, options)) break;
    } else if (word == "--") {
      // Every word after "--" is a file argument, even one that starts with "-".
      options_ended = true;
    } else {
      std::optional<std::size_t> last = read_option(words, i, options);
      if (!last) break;
      // Moves to the last word used, and the loop's increment then steps past it. For `tazel --out
      // x a.d` the option at 1 returns 2, so reading goes on at 3 with a.d.
      i = *last;
    }
  }
  return options;
}

void apply_options(Options& options) {
  // Runs before the stop is reported, so in `--log run.txt bad.xyz` the log is set before the
  // unknown argument is told. Steps may change other parts of the options, such as the script
  // list, but must not add to file_steps while this loop walks it.
  for (const FileStep& step : options.file_steps) run_file_step(options, step);
  if (options.stop) report_stop(*options.stop);
  // Reached only without a stop, so `--game-id nosuch --help` still prints the help.
  check_game_id(options);
}

// Builds the loader's settings from finished options, and touches no file itself.
LoaderSettings loader_settings(const Options& options,
                               const std::vector<std::string>& usual_game_dirs) {
  LoaderSettings settings;
  // Folders given with --game come ahead of the usual ones, the last given first: `--game a --game
  // b` yields b, a, then the usual folders.
  settings.game_dirs = options.game_dirs;
  settings.game_dirs.insert(settings.game_dirs.end(), usual_game_dirs.begin(),
                            usual_game_dirs.end());
  // Appends, so any search folders a fresh LoaderSettings already holds stay in front of those
  // from --search.
  settings.search_dirs.insert(settings.search_dirs.end(), options.search_dirs.begin(),
                              options.search_dirs.end());
  settings.tlk_path = options.tlk_path;
  settings.ftlk_path = options.ftlk_path;
  settings.language = options.language;
  settings.game_id = options.game_id;
  return settings;
}

// Looks for installer scripts from the most specific name to the least and returns at the first
// hit; only when no named script is found does it take the TP2 files of the current folder. A
// script file of size zero counts as not found.
std::vector<std::string> setup_scripts(const std::string& base) {
  auto dash = base.find('-');
  std::string second_piece;
  if (dash != std::string::npos) {
    // Takes the piece between the first and second dash: for SETUP-MYMOD-EXTRA they are at 5 and
    // 11, and 11 - 5 - 1 gives the five letters MYMOD. With no second dash the length wraps to a
    // huge number, which substr cuts at the end of the string.
    second_piece = base.substr(dash + 1, base.find('-', dash + 1) - dash - 1);
  }
  if (file_size(base + ".TP2") > 0) return {base + ".TP2"};
  if (dash != std::string::npos && file_size(second_piece + ".TP2") > 0)
    return {second_piece + ".TP2"};
  // Published mods keep their script in their folder: mymod/setup-mymod.tp2, else
  // mymod/mymod.tp2. The log names it by the path it was found at.
  if (dash != std::string::npos) {
    // Unlike second_piece this keeps everything after the first dash, so SETUP-MYMOD-EXTRA looks
    // in the folder MYMOD-EXTRA.
    const std::string mod = base.substr(dash + 1);
    for (const std::string& candidate : {mod + "/" + base + ".TP2", mod + "/" + mod + ".TP2"})
      if (file_size(candidate) > 0) return {resolve_path(candidate)};
  }
  // Each script goes in front of those found before it: the last listed runs first.
  std::vector<std::string> chosen;
  for (const auto& entry : list_files(".")) {
    // Only the extension test is upper-cased; the entry is kept as the folder lists it.
    if (split_ext(to_upper(entry)).ext == "TP2") chosen.push_back(entry);
  }
  return chosen;
}

// Reduces the program path to an upper-case name without folder or extension:
// `/games/setup-mymod.exe` becomes SETUP-MYMOD. Log and script names are built from it.
std::string program_base_name(const std::string& program_path) {
  std::string upper = to_upper(program_path);
  // Accepts both separators on every platform. The folder is cut off before the extension is
  // split, so a dot in a folder name plays no part.
  auto slash = upper.find_last_of("/\\");
  std::string last = slash == std::string::npos ? upper : upper.substr(slash + 1);
  return split_ext(last).base;
}

}  // namespace tazel
