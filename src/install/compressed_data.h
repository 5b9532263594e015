// Compressed data in the later form, through zlib (game/compression):
//   DECOMPRESS_REPLACE_FILE o n size and DECOMPRESS_INTO_VAR o n size v inflate the zlib
//     stream of the n bytes at offset o, which must hold exactly size bytes;
//     COMPRESS_REPLACE_FILE o n level and COMPRESS_INTO_VAR o n level v deflate the n bytes
//     at o at a level of 0-9. The _REPLACE_FILE forms make the result the whole buffer, the
//     _INTO_VAR forms store it in v and leave the buffer alone. A span outside the buffer
//     fails.
//   DECOMPRESS_BIFF f+ turns each compressed archive ("BIFCV1.0" or "BIF V1.0") that the
//     KEY lists under the file name f (any letter case, with or without its folder) into the
//     plain archive it holds, written whole through the component's transaction; an archive
//     that is plain already is left alone, one the KEY does not list fails.
#pragma once

#include <string>
#include <vector>

#include "install/run_context.h"
#include "install/statements.h"
#include "lang/tp2_syntax.h"

namespace tazel {

void run_later_patch(RunContext& context, PatchTarget& target, const tp::RECOMPRESS& patch);
void run_later_action(RunContext& context, const tp::DECOMPRESS_BIFF& action);

// Before an uninstall or a rollback puts back `paths`: when an archive is among them, the
// archives the run holds open are closed, so that each is opened again as it is put back.
void close_archives_if_put_back(Game& game, const std::vector<std::string>& paths);

}  // namespace tazel
