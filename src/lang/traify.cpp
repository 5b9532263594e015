#include "lang/traify.h"

#include <fmt/printf.h>

#include <unordered_set>
#include <vector>

#include "base/bytes.h"
#include "base/error.h"
#include "base/files.h"
#include "base/messages.h"
#include "base/timers.h"
#include "lang/literal_replacer.h"
#include "lang/literals.h"
#include "lang/parse.h"
#include "lang/text_hooks.h"

namespace tazel {
namespace {

// Every distinct literal text the parser builds, in order of first appearance.
class StringCollector {
 public:
  StringCollector() = default;
  StringCollector(const StringCollector&) = delete;
  StringCollector& operator=(const StringCollector&) = delete;

  // The hooks of a parse whose literal texts this collects.
  TextHooks hooks() {
    return TextHooks{{}, [this](const LocalString& local) { offer(local); }};
  }
  const std::vector<LocalString>& texts() const { return texts_; }

 private:
  void offer(const LocalString& local) {
    // insert().second is true just for a text not met before, so a repeated text keeps its first
    // place and gets one number.
    if (seen_.insert(local).second) texts_.push_back(local);
  }

  std::vector<LocalString> texts_;
  std::unordered_set<LocalString, LocalStringHash> seen_;
};

// The passes that replace (or remove) a literal written between five tildes, between
// tildes and between double quotes. The five-tilde form goes first: its inside may read as
// one of the others.
void add_quoted(std::vector<LiteralReplacement>& passes, std::string_view literal,
                const std::string& to) {
  passes.push_back({"~~~~~" + std::string(literal) + "~~~~~", to});
  passes.push_back({"~" + std::string(literal) + "~", to});
  passes.push_back({"\"" + std::string(literal) + "\"", to});
}

void parse_for_texts(const std::string& input, const std::string& kind, const std::string& raw,
                     const TextHooks& hooks) {
  if (kind == "D") {
    // Only the texts are kept: the labels of the states are thrown away with them.
    ChainLabels labels;
    timed("parsing .D files", [&] { parse_d(input, raw, labels, hooks); });
  } else if (kind == "TP2") {
    timed("parsing .TP2 files", [&] { parse_tp2(input, raw, hooks); });
  } else {
    log_and_print("ERROR: don't know how to --traify files with extension [%s]\n", kind);
    throw Failure(kind);
  }
}

// One .TRA line for `local`, numbered `number`, and the passes that make the matching
// edits of the source.
std::string tra_line(const LocalString& local, long long number,
                     std::vector<LiteralReplacement>& passes) {
  std::string line;
  if (!local.male_text().empty()) {
    // The number is padded to four columns here but not in the source edit: 7 gives "@7    =
    // ~text~" in the .TRA file and "@7" in the script.
    line += fmt::sprintf("@%-4d = %s", number, quoted_literal(local.male_text()));
    add_quoted(passes, local.male_text(), fmt::sprintf("@%d", number));
    if (!local.male_sound().empty()) {
      line += fmt::sprintf(" [%s]", local.male_sound());
      passes.push_back({"[" + std::string(local.male_sound()) + "]", ""});
    }
  }
  // A female text equal to the male one adds nothing to the line, and the male passes already
  // cover its literal.
  if (!local.female_text().empty() && local.female_text() != local.male_text()) {
    line += fmt::sprintf(" %s", quoted_literal(local.female_text()));
    // The "@N" left by the male text stands for both forms, so the female literal is replaced with
    // nothing.
    add_quoted(passes, local.female_text(), "");
    if (!local.female_sound().empty()) {
      line += fmt::sprintf(" [%s]", local.female_sound());
      passes.push_back({"[" + std::string(local.female_sound()) + "]", ""});
    }
  }
  return line + "\n";
}

void traify_steps(const std::string& input, const std::string& output, long long number,
                  const FileWriter& writer) {
  const std::string kind = split_ext(to_upper(input)).ext;
  std::vector<LocalString> texts;
  {
    const std::string raw = read_whole_file(input);
    StringCollector collector;
    parse_for_texts(input, kind, raw, collector.hooks());
    texts = collector.texts();
  }
  log_or_print("[%s] parsed\n", input);
  const std::string source = load_file(input);
  auto out = writer.open_for_writing(output, WriteMode::Binary);
  auto tra = writer.open_for_writing(split_ext(output).base + ".TRA", WriteMode::Binary);
  std::vector<LiteralReplacement> passes;
  for (const LocalString& local : texts) tra->write(tra_line(local, number++, passes));
  out->write(replace_literals_in_turn(source, passes));
  tra->close();
  out->close();
}

}  // namespace

void traify(const std::string& input, const std::string& output, long long first_number,
            const FileWriter& writer) {
  try {
    traify_steps(input, output, first_number, writer);
  } catch (const std::exception& e) {
    log_and_print("ERROR: problem tra-ifying D file [%s]: %s\n", input, describe_exception(e));
    throw;
  }
}

}  // namespace tazel
