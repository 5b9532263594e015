// The record the parser builds from one .TP2 installer script.
#pragma once

namespace tazel {

// Filled in with the TP2 grammar.
struct TpFile {};

}  // namespace tazel
