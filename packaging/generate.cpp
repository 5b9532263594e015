// Writes the installed files that list the options, the manual page and the bash completion,
// from their templates and the program's own option table, so that neither can drift from
// what the program accepts.
//
//   tazel_generate manual TEMPLATE OUTPUT
//   tazel_generate completion TEMPLATE OUTPUT
//
// Both templates may hold @VERSION@. The manual's template holds one line
// "@OPTIONS Heading@", replaced by the option list in sections named after the table's
// headings; Heading names the section of the options listed before the first heading. The
// completion's template holds @OPTIONS@, @TEXT_OPTIONS@ and @INTEGER_OPTIONS@, replaced by
// the names of all options, of those taking a text and of those taking an integer.
#include <cctype>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/options.h"
#include "base/version.h"

namespace {

using tazel::OptionArgument;
using tazel::OptionHelp;

struct Problem {
  std::string message;
};

// One option as the manual lists it.
struct ManualOption {
  std::string name;
  std::string placeholder;  // the argument's name in the help text, "X"; empty for none
  std::string description;
};

// The non-empty lines of `text`, each without a final colon.
std::vector<std::string> heading_lines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string line(text.substr(start, end - start));
    while (!line.empty() && (line.back() == ':' || std::isspace((unsigned char)line.back())))
      line.pop_back();
    std::size_t first = line.find_first_not_of(" \t");
    if (first != std::string::npos) lines.push_back(line.substr(first));
    start = end + 1;
  }
  return lines;
}

// Text for roff: backslashes and hyphens escaped, a line never starting with a control
// character, and the argument placeholder X set in italics wherever it stands as a word.
std::string roff_text(std::string_view text, std::string_view placeholder) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    auto word_edge = [&](std::size_t at) {
      return at >= text.size() || !std::isalnum((unsigned char)text[at]);
    };
    if (!placeholder.empty() && text.substr(i, placeholder.size()) == placeholder &&
        (i == 0 || word_edge(i - 1)) && word_edge(i + placeholder.size())) {
      out += "\\fI" + std::string(placeholder) + "\\fR";
      i += placeholder.size() - 1;
    } else if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else {
      if ((c == '.' || c == '\'') && (out.empty() || out.back() == '\n')) out += "\\&";
      out += c;
    }
  }
  return out;
}

// Text lines of roff at most 80 bytes long, broken at spaces (a break reads as a space);
// a word longer than a line stays whole. `text` is roff text already.
std::string wrapped(const std::string& text) {
  constexpr std::size_t k_width = 80;
  std::string out;
  std::size_t line_start = 0;
  std::istringstream words(text);
  std::string word;
  while (words >> word) {
    if (out.size() > line_start && out.size() - line_start + 1 + word.size() > k_width) {
      out += '\n';
      line_start = out.size();
    } else if (out.size() > line_start) {
      out += ' ';
    }
    // A line that starts with a dot or an apostrophe would be a request.
    if (out.size() == line_start && (word[0] == '.' || word[0] == '\'')) out += "\\&";
    out += word;
  }
  return out;
}

std::string option_list(const std::string& first_heading) {
  std::ostringstream out;
  bool heading_seen = false;
  auto heading = [&](const std::string& text) {
    out << ".SS \"" << roff_text(text, "") << "\"\n";
    heading_seen = true;
  };
  for (const OptionHelp& row : tazel::option_help()) {
    std::string_view help = row.help;
    std::size_t line_end = help.find('\n');
    if (row.name.empty()) {
      for (const auto& line : heading_lines(help)) heading(line);
      continue;
    }
    if (!heading_seen) heading(first_heading);
    std::string_view first_line = help.substr(0, line_end);
    ManualOption option{std::string(row.name), "", std::string(first_line)};
    if (auto tab = first_line.find('\t'); tab != std::string_view::npos) {
      option.placeholder = first_line.substr(0, tab);
      option.description = first_line.substr(tab + 1);
    }
    if (option.placeholder.empty() && row.argument != OptionArgument::None)
      option.placeholder = "X";
    out << ".TP\n\\fB" << roff_text(option.name, "") << "\\fR";
    if (!option.placeholder.empty()) out << " \\fI" << option.placeholder << "\\fR";
    out << "\n" << wrapped(roff_text(option.description, option.placeholder)) << "\n";
    if (line_end != std::string_view::npos) {
      for (const auto& line : heading_lines(help.substr(line_end))) heading(line);
    }
  }
  return out.str();
}

std::string names(OptionArgument wanted, bool all) {
  std::string out;
  for (const OptionHelp& row : tazel::option_help()) {
    if (row.name.empty() || (!all && row.argument != wanted)) continue;
    if (!out.empty()) out += ' ';
    out += row.name;
  }
  return out;
}

// Replaces every `marker` in `text`; a template without it is a mistake.
void replace_all(std::string& text, const std::string& marker, const std::string& value) {
  std::size_t at = text.find(marker);
  if (at == std::string::npos) throw Problem{"the template has no " + marker};
  for (; at != std::string::npos; at = text.find(marker, at + value.size()))
    text.replace(at, marker.size(), value);
}

std::string manual(std::string text) {
  const std::string start = "\n@OPTIONS ";
  std::size_t at = text.find(start);
  std::size_t end = at == std::string::npos ? at : text.find("@\n", at + start.size());
  if (end == std::string::npos) throw Problem{"the template has no @OPTIONS Heading@ line"};
  std::string first_heading = text.substr(at + start.size(), end - at - start.size());
  text.replace(at + 1, end + 2 - at - 1, option_list(first_heading));
  replace_all(text, "@VERSION@", tazel::version);
  return text;
}

std::string completion(std::string text) {
  replace_all(text, "@OPTIONS@", names(OptionArgument::None, true));
  replace_all(text, "@TEXT_OPTIONS@", names(OptionArgument::Text, false));
  replace_all(text, "@INTEGER_OPTIONS@", names(OptionArgument::Integer, false));
  replace_all(text, "@VERSION@", tazel::version);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    if (argc != 4) throw Problem{"usage: tazel_generate manual|completion TEMPLATE OUTPUT"};
    std::string kind = argv[1];
    if (kind != "manual" && kind != "completion") throw Problem{"unknown kind " + kind};
    std::ifstream in(argv[2], std::ios::binary);
    if (!in) throw Problem{std::string("cannot read ") + argv[2]};
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    text = kind == "manual" ? manual(text) : completion(text);
    std::ofstream out(argv[3], std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) throw Problem{std::string("cannot write ") + argv[3]};
  } catch (const Problem& problem) {
    std::cerr << "tazel_generate: " << problem.message << "\n";
    return 1;
  }
  return 0;
}
