// Traify: moves every literal text of a .D or .TP2 file into a new .TRA file and rewrites
// the source with "@N" in place of each text.
#pragma once

#include <string>

#include "base/files.h"

namespace tazel {

// Writes `output` and, beside it, the .TRA file named after it, through `writer`; texts are
// numbered from `first_number`. Any failure prints the tra-ifying error line and passes on.
void traify(const std::string& input, const std::string& output, long long first_number,
            const FileWriter& writer);

}  // namespace tazel
