// The entry points of the parser for the four source kinds and the file-level parse of a
// .TP2 file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "game/dialogue.h"
#include "lang/d_syntax.h"
#include "lang/text_hooks.h"
#include "lang/tp2_syntax.h"
#include "lang/tra_scanner.h"

namespace tazel {

// One component recorded in the installed-mods log.
struct LogLine {
  std::string tp2_file;
  int language = 0;
  int component = 0;
};


// Each parses the whole text of one file (already read; `file_name` is for the source
// position and messages), handing every text it builds to `hooks`. A lexer or parse error
// prints its message and throws ParseError, which says where. Each parse keeps its own
// position and state, so a parse may run inside another (from a hook, say). The labels of
// chained states come from `chain_labels`, the run's.
std::vector<DAction> parse_d(const std::string& file_name, std::string_view text,
                             ChainLabels& chain_labels, const TextHooks& hooks = {});
// A .TRA file is read by the scanner of lang/tra_scanner; the grammar's .TRA start point,
// which reads the same, stays as the reference the scanner is tested against.
std::vector<TraEntry> parse_tra(const std::string& file_name, std::string_view text,
                                const TextHooks& hooks = {});
std::vector<TraEntry> parse_tra_by_grammar(const std::string& file_name, std::string_view text,
                                           const TextHooks& hooks = {});
TpFile parse_tp2(const std::string& file_name, std::string_view text, const TextHooks& hooks = {});
// The files that a .TP2 file includes: actions (.tpa, .tph) or patches (.tpp), no header.
TpActionFile parse_tpa(const std::string& file_name, std::string_view text,
                       const TextHooks& hooks = {});
TpPatchFile parse_tpp(const std::string& file_name, std::string_view text,
                      const TextHooks& hooks = {});
std::vector<LogLine> parse_log(const std::string& file_name, std::string_view text);

// A source file read in text mode: CR LF becomes LF.
std::string read_source_file(const std::string& file_name);

// Reads and parses a .TRA file under the timer "parsing .TRA files" and notes it parsed
// with its number of entries.
std::vector<TraEntry> parse_tra_file(const std::string& file_name);

// Reads and parses a .TP2 file under the timer "parsing .TP files" and notes it parsed.
TpFile parse_tp2_file(const std::string& file_name);

}  // namespace tazel
