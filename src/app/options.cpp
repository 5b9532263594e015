#include "app/options.h"

#include <cstdio>
#include <cstdlib>
#include <functional>

#include "base/bytes.h"
#include "base/error.h"
#include "base/files.h"
#include "base/messages.h"
#include "base/version.h"
#include "game/dlg.h"
#include "game/settings.h"

namespace tazel {
namespace {

enum class Arg { None, Text, Integer };

using Action = std::function<void(Options&, const std::string& text, long long number)>;

struct OptionRow {
  const char* name;  // empty for a heading row
  Arg arg;
  const char* help;
  Action action;
};

void open_text_output(Options& options, const std::string& path, OpenMode how);

// The installer-mode base name, needed by --autotp.
std::string& program_base() {
  static std::string base;
  return base;
}

const std::vector<OptionRow>& option_table() {
  static const std::vector<OptionRow> table = {
      {"--game", Arg::Text, "X\tset main game directory to X",
       [](Options&, const std::string& x, long long) { loader_settings().game_dirs.push_front(x); }},
      {"--nogame", Arg::None, "\tdo not load any default game files",
       [](Options& o, const std::string&, long long) { o.load_game = false; }},
      {"--search", Arg::Text, "X\tlook in X for input files (cumulative)",
       [](Options&, const std::string& x, long long) { loader_settings().search_dirs.push_back(x); }},
      {"--tlkin", Arg::Text, "X\tuse X as DIALOG.TLK",
       [](Options&, const std::string& x, long long) { loader_settings().tlk_path = x; }},
      {"--ftlkin", Arg::Text, "X\tuse X as DIALOGF.TLK",
       [](Options&, const std::string& x, long long) { loader_settings().ftlk_path = x; }},
      {"--tlkmerge", Arg::Text, "X\tmerge X into loaded DIALOG.TLK",
       [](Options& o, const std::string& x, long long) { o.tlkmerge_files.push_back(x); }},
      {"--autotp", Arg::None, "\tuse DIALOG[F].TLK, read all TP files and make a log",
       [](Options& o, const std::string&, long long) { setup_mode(program_base(), o); }},
      {"--yes", Arg::None, "\tanswer all TP2 questions with 'Yes'",
       [](Options& o, const std::string&, long long) { o.always_yes = true; }},
      {"--uninstall", Arg::None,
       "\tanswer all TP2 questions with 'Uninstall'\n\nGeneral Output Options:\n",
       [](Options& o, const std::string&, long long) {
         o.always_uninstall = true;
       }},
      {"--out", Arg::Text, "X\temit all output files in directory X",
       [](Options& o, const std::string& x, long long) { o.out_dir = x; }},
      {"--backup", Arg::Text, "X\tbackup files to directory X before overwriting",
       [](Options& o, const std::string& x, long long) { o.backup_dir = x; }},
      {"--tlkout", Arg::Text, "X\temit X as new DIALOG.TLK",
       [](Options& o, const std::string& x, long long) { o.tlkout = x; }},
      {"--ftlkout", Arg::Text, "X\temit X as new DIALOGF.TLK\n\nD Options:\n",
       [](Options& o, const std::string& x, long long) { o.ftlkout = x; }},
      {"--transin", Arg::Text, "X\tuse translation file X (cumulative)",
       [](Options& o, const std::string& x, long long) { o.tra_files.push_back(x); }},
      {"--testtrans", Arg::None, "\ttest all translations files",
       [](Options& o, const std::string&, long long) { o.testtrans = true; }},
      {"--noheader", Arg::None, "\tdo not emit .D header comments",
       [](Options& o, const std::string&, long long) { o.d_output.header = false; }},
      {"--nofrom", Arg::None, "\tdo not emit .D \"// from:\" comments",
       [](Options& o, const std::string&, long long) {
         o.d_output.from = false;
         set_from_index_enabled(false);
       }},
      {"--nocom", Arg::None, "\tdo not emit ANY .D comments",
       [](Options& o, const std::string&, long long) { o.d_output.comments = false; }},
      {"--text", Arg::None, "\temit string text with refs in comments",
       [](Options& o, const std::string&, long long) { o.d_output.text = true; }},
      {"--dout", Arg::Text, "X\tname of output .D file to emit (cumulative)",
       [](Options& o, const std::string& x, long long) { o.dout_names.push_back(x); }},
      {"--traify", Arg::Text, "X\tconvert .D file X to use TRAs (use with --dout)",
       [](Options& o, const std::string& x, long long) { o.traify = x; }},
      {"--traify#", Arg::Integer, "X\tstart --traify .TRA file at @X",
       [](Options& o, const std::string&, long long n) { o.traify_number = n; }},
      {"--transref", Arg::None, "\temit string reference numbers in TRA files",
       [](Options& o, const std::string&, long long) { o.d_output.transref = true; }},
      {"--trans", Arg::None, "\temit coupled .D and .TRA files\n\nTLK String Options:\n",
       [](Options& o, const std::string&, long long) { o.trans = true; }},
      {"--string", Arg::Integer, "X\tdisplay string reference #X (cumulative)",
       [](Options& o, const std::string&, long long n) { o.strings.push_front(n); }},
      {"--strfind", Arg::Text, "X\tdisplay strings that contain X (cumulative, regexp allowed)",
       [](Options& o, const std::string& x, long long) { o.strfind_patterns.push_front(x); }},
      {"--strapp", Arg::Text,
       "X\tappend string X to DIALOG.TLK (cumulative)\n\nBIFF Options:\n",
       [](Options& o, const std::string& x, long long) { o.strapp_texts.push_front(x); }},
      {"--textout", Arg::Text, "X\tput text output in file X",
       [](Options& o, const std::string& x, long long) {
         open_text_output(o, x, OpenMode::Truncate);
       }},
      {"--textapp", Arg::Text, "X\tappend text output to end of file X",
       [](Options& o, const std::string& x, long long) {
         open_text_output(o, x, OpenMode::Append);
       }},
      {"--list-biffs", Arg::None, "\tenumerate all BIFF files in CHITIN.KEY",
       [](Options& o, const std::string&, long long) { o.list_biffs = true; }},
      {"--list-files", Arg::None, "\tenumerate all resource files in CHITIN.KEY",
       [](Options& o, const std::string&, long long) { o.list_files = true; }},
      {"--biff", Arg::Text, "X\tenumerate contents of BIFF file X (cumulative)",
       [](Options& o, const std::string& x, long long) { o.biff_names.push_front(to_upper(x)); }},
      {"--biff-type", Arg::Text, "X\texamine all BIFF resources of extension X ... (cumulative)",
       [](Options& o, const std::string& x, long long) { o.biff_types.push_front(x); }},
      {"--biff-str", Arg::Text,
       "X\t... and list those containing X (cumulative, regexp allowed)",
       [](Options& o, const std::string& x, long long) { o.biff_patterns.push_front(x); }},
      {"--biff-name", Arg::Integer, "X\tassume matching items have a strref name at offset X",
       [](Options&, const std::string&, long long n) { loader_settings().biff_name_offset = n; }},
      {"--biff-get", Arg::Text,
       "X\textract resource X from game BIFFs (cumulative, regexp allowed)",
       [](Options& o, const std::string& x, long long) { o.biff_get_patterns.push_front(x); }},
      {"", Arg::None, "\nITM/SPL Options:\n", nullptr},
      {"--list-eff", Arg::Text, "X\tlist effects in resource X",
       [](Options& o, const std::string& x, long long) { o.effect_files.push_front(x); }},
      {"", Arg::None, "\nComparison Options:\n", nullptr},
      {"--cmp-from", Arg::Text, "X\temit WRITE_BYTEs to turn this file ...",
       [](Options& o, const std::string& x, long long) { o.cmp_from = x; }},
      {"--cmp-to", Arg::Text, "X\t... into this one",
       [](Options& o, const std::string& x, long long) { o.cmp_to = x; }},
      {"--dcmp-from", Arg::Text, "X\temit REPLACEs to turn this DLG file ...",
       [](Options& o, const std::string& x, long long) { o.dcmp_from = x; }},
      {"--dcmp-to", Arg::Text, "X\t... into this one",
       [](Options& o, const std::string& x, long long) { o.dcmp_to = x; }},
      {"--tcmp-from", Arg::Text, "X\tcompare this TRA file (or directory of TRA files)...",
       [](Options& o, const std::string& x, long long) { o.tcmp_from = x; }},
      {"--tcmp-to", Arg::Text, "X\t... with this one (or this directory)",
       [](Options& o, const std::string& x, long long) { o.tcmp_to = x; }},
      {"--tlkcmp-from", Arg::Text, "X\temit STRING_SETs to convert this TLK file ...",
       [](Options& o, const std::string& x, long long) { o.tlkcmp_from = x; }},
      {"--tlkcmp-to", Arg::Text, "X\t... into this one",
       [](Options& o, const std::string& x, long long) { o.tlkcmp_to = x; }},
      {"", Arg::None, "\nLog Options:\n", nullptr},
      {"--log", Arg::Text, "X\tlog output and details to X",
       [](Options&, const std::string& x, long long) { set_log(x); }},
      {"--autolog", Arg::None, "\tlog output and details to TSETUP.DEBUG\n\nHelp Options:\n",
       [](Options&, const std::string&, long long) { set_log("TSETUP.DEBUG"); }},
  };
  return table;
}

const OptionRow* find_option(const std::string& word) {
  for (const auto& row : option_table()) {
    if (row.name[0] != '\0' && word == row.name) return &row;
  }
  return nullptr;
}

void print_error(const std::string& text) {
  auto& err = OutputChannel::standard_error();
  err.write(text);
  err.flush();
}

[[noreturn]] void usage_and_exit(int status) {
  print_usage();
  throw CommandLineExit{status};
}

void open_text_output(Options& options, const std::string& path, OpenMode how) {
  options.text_file = OutputChannel::open_file(path, WriteMode::Text, how);
}

void add_file_argument(const std::string& word, Options& options) {
  auto [base, ext] = split_ext(to_upper(word));
  if (ext == "D") {
    options.d_files.push_front(word);
  } else if (ext == "DLG") {
    options.dlg_files.push_front({base, "DLG"});
  } else if (ext == "EFF" || ext == "ITM" || ext == "SPL") {
    options.effect_files.push_back(word);
  } else if (ext == "TLK") {
    loader_settings().tlk_path = word;
  } else if (ext == "TP" || ext == "TP2") {
    options.tp2_files.push_back(word);
  } else if (ext == "TRA") {
    options.tra_files.push_back(word);
  } else {
    log_and_print("Unknown argument: [%s]\n\n", word);
    usage_and_exit(1);
  }
}

// Runs the option `row` met at words[i]; returns the index of the last word it used.
std::size_t run_option(const OptionRow& row, const std::vector<std::string>& words, std::size_t i,
                       Options& options) {
  const std::string& program = words[0];
  if (row.arg == Arg::None) {
    row.action(options, "", 0);
    return i;
  }
  if (i + 1 >= words.size()) {
    print_error(fmt::sprintf("%s: option `%s' needs an argument.\n", program, words[i]));
    usage_and_exit(2);
  }
  const std::string& value = words[i + 1];
  long long number = 0;
  if (row.arg == Arg::Integer) {
    auto parsed = parse_integer(value);
    if (!parsed) {
      print_error(fmt::sprintf("%s: wrong argument `%s'; option `%s' expects %s.\n", program,
                               value, words[i], "an integer"));
      usage_and_exit(2);
    }
    number = *parsed;
  }
  try {
    row.action(options, value, number);
  } catch (const Error&) {
    // Only --textout and --textapp can fail here: their file cannot be opened.
    print_error(fmt::sprintf("%s: wrong argument `%s'; option `%s' expects %s.\n", program, value,
                             words[i], "a writable file"));
    usage_and_exit(2);
  }
  return i + 1;
}

}  // namespace

std::vector<OptionHelp> option_help() {
  std::vector<OptionHelp> rows;
  for (const auto& row : option_table()) {
    OptionArgument argument = row.arg == Arg::Text      ? OptionArgument::Text
                              : row.arg == Arg::Integer ? OptionArgument::Integer
                                                        : OptionArgument::None;
    rows.push_back({row.name, argument, row.help});
  }
  return rows;
}

void print_usage() {
  auto& err = OutputChannel::standard_error();
  err.write(fmt::sprintf(
      "\t\tTazel (verison %s: \"%s\")\n\nusage: Tazel [options] D,DLG,TRA,TP,TP2-files\n\n"
      "General Input Options:\n",
      version, release_name));
  err.write("\n");
  const char* term = std::getenv("TERM");
  bool paged = term == nullptr || std::string(term) != "xterm";
  int counter = 0;
  for (const auto& row : option_table()) {
    if (++counter > 10 && paged) {
      err.write("\n\t\tPress Enter For More Options\n");
      std::fflush(nullptr);
      read_console_line();
      counter = 0;
    }
    err.write(fmt::sprintf("  %s %s\n", row.name, row.help));
  }
  err.write("  -help\t\tdisplay this list of options\n");
  err.write("  --help\tdisplay this list of options\n");
  err.flush();
}

void parse_command_line(const std::vector<std::string>& words, Options& options) {
  program_base() = program_base_name(words.empty() ? "" : words[0]);
  options.program = words.empty() ? "" : words[0];
  for (std::size_t i = 1; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (word.empty() || word[0] != '-') {
      add_file_argument(word, options);
      continue;
    }
    const OptionRow* row = find_option(word);
    if (row == nullptr) {
      bool help = word == "-help" || word == "--help";
      if (!help) print_error(fmt::sprintf("%s: unknown option `%s'.\n", words[0], word));
      usage_and_exit(help ? 0 : 2);
    }
    i = run_option(*row, words, i, options);
  }
}

std::string program_base_name(const std::string& program_path) {
  std::string upper = to_upper(program_path);
  auto slash = upper.find_last_of("/\\");
  std::string last = slash == std::string::npos ? upper : upper.substr(slash + 1);
  return split_ext(last).base;
}

void setup_mode(const std::string& base, Options& options) {
  options.pause_at_exit = true;
  loader_settings().tlk_path = "dialog.tlk";
  loader_settings().ftlk_path = "dialogf.tlk";
  options.tlkout = "dialog.tlk";
  options.ftlkout = "dialogf.tlk";
  set_log(base + ".DEBUG");
  std::vector<std::string> chosen;
  auto dash = base.find('-');
  std::string second_piece;
  if (dash != std::string::npos) {
    second_piece = base.substr(dash + 1, base.find('-', dash + 1) - dash - 1);
  }
  if (file_size(base + ".TP2") > 0) {
    chosen.push_back(base + ".TP2");
  } else if (dash != std::string::npos && file_size(second_piece + ".TP2") > 0) {
    chosen.push_back(second_piece + ".TP2");
  } else {
    for (const auto& entry : list_files(".")) {
      if (split_ext(to_upper(entry)).ext == "TP2") chosen.insert(chosen.begin(), entry);
    }
  }
  options.tp2_files.insert(options.tp2_files.begin(), chosen.begin(), chosen.end());
}

}  // namespace tazel
