// The later form's actions on files and translations: DELETE, MOVE, ADD_JOURNAL,
// STRING_SET_EVALUATE, LOAD_TRA, WITH_TRA, CLEAR_IDS_MAP, AT_NOW; and the reading of
// translation and mod files that may be inline files.
#pragma once

#include <string>

#include "dialog/translations.h"
#include "install/run_context.h"
#include "lang/tp2_syntax.h"

namespace tazel {

void run_later_action(RunContext& context, const tp::DELETE& action);
void run_later_action(RunContext& context, const tp::MOVE& action);
void run_later_action(RunContext& context, const tp::ADD_JOURNAL& action);
void run_later_action(RunContext& context, const tp::STRING_SET_EVALUATE& action);
void run_later_action(RunContext& context, const tp::LOAD_TRA& action);
void run_later_action(RunContext& context, const tp::WITH_TRA& action);
void run_later_action(RunContext& context, const tp::CLEAR_IDS_MAP& action);
void run_later_action(RunContext& context, const tp::AT_NOW& action);

// A path of a translation file: every "%s" stands for the chosen language's folder, and
// %name% is expanded.
std::string language_path(const RunContext& context, const std::string& path);

// A table on top of the translations for as long as it lives, starting with the entries of
// the table below, so that what is loaded into it adds to them.
class TranslationLayer {
 public:
  explicit TranslationLayer(Translations& translations);

 private:
  std::vector<std::pair<int, TlkString>> below_;
  TranslationScope scope_;
};

// Reads a .TRA file (an inline file of the run, else from disk) into the top table.
void load_translations(RunContext& context, const std::string& file);
// The AUTO_TRA files of a source compiled from NAME.D or NAME.BAF: NAME.TRA in each AUTO_TRA
// folder (loading one that does not exist does nothing).
std::vector<std::string> auto_translation_files(const RunContext& context,
                                                const std::string& source);

}  // namespace tazel
