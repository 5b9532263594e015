// The option state of one run, the option table with its help texts, the usage text with
// its paging, and the command-line parser that fills the state as it reads the words.
#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/output.h"
#include "dialog/emitter.h"

namespace tazel {

struct DlgArgument {
  std::string base;  // upper-cased, directory part included
  std::string ext;   // "DLG"
};

// Lists described as "in front" are deques filled with push_front, so they are run from
// the front: in the reverse of the order given.
struct Options {
  std::string program;  // the program path as invoked
  bool load_game = true;

  std::deque<std::string> d_files;
  std::deque<DlgArgument> dlg_files;
  std::vector<std::string> tp2_files;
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

  bool pause_at_exit = false;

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

// Prints the usage text on standard error, pausing for Enter every page unless TERM is
// exactly "xterm".
void print_usage();

// Reads words[1..] into `options`; `program` is words[0], named in the parser's messages.
// Options act as they are met. Throws CommandLineExit on a command-line error or help.
void parse_command_line(const std::vector<std::string>& words, Options& options);

// The installer mode chosen by a program name holding SETUP, or by --autotp: pause at
// exit, dialog.tlk/dialogf.tlk in and out, a log named after the program, and the TP2
// files to run.
void setup_mode(const std::string& base, Options& options);

// The program's base name: the last component of its path, upper-cased, extension removed.
std::string program_base_name(const std::string& program_path);

}  // namespace tazel
