// The syntax of .BAF script text, read block by block into a tree of calls and arguments
// that has no meaning yet: the signatures give it one when the block is compiled (a
// bracket is a point in one position and an object in another).
//
//   script   = block*
//   block    = "IF" trigger* "THEN" response* "END"
//   trigger  = ["!" | "#" flags] call
//   response = "RESPONSE" "#" weight call*
//   call     = NAME "(" [arg ("," arg)*] ")"
//   arg      = (integer | word | string | "@"n | "#"n | "[" atom ("." atom)* "]" | call)
//              ["[" atom ("." atom)* "]"]
//   atom     = integer | word
//
// A "#" before a trigger writes its flags whole (the "!" of negation is flags 1). A second
// bracket after an object argument sets the object's rectangle.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "script/baf_lexer.h"

namespace tazel {

enum class BafNodeKind { Integer, Word, String, TransRef, StringRef, Bracket, Call };

// One node of a block's tree; nodes refer to each other by index into the block's list.
struct BafNode {
  BafNodeKind kind = BafNodeKind::Integer;
  std::string_view text;          // a word, a string, or a call's name
  std::int64_t number = 0;        // an integer or a reference
  std::int32_t first_child = -1;  // a call's first argument, a bracket's first atom
  std::int32_t next = -1;         // the next argument or atom
  std::int32_t children = 0;
  std::int32_t rectangle = -1;  // the bracket written after an object argument
  BafPlace place;
};

struct BafTrigger {
  std::int32_t call = -1;
  std::int64_t flags = 0;
};

struct BafResponse {
  std::int64_t weight = 0;
  BafPlace place;
  std::int32_t first_action = 0;  // into BafBlock::actions
  std::int32_t action_count = 0;
};

struct BafBlock {
  BafPlace place;  // of its IF
  std::vector<BafNode> nodes;
  std::vector<BafTrigger> triggers;
  std::vector<BafResponse> responses;
  std::vector<std::int32_t> actions;  // the action calls of every response, in order

  void clear();
};

class BafParser {
 public:
  // Reads `text` (which must outlive the parser); messages name `file_name`.
  BafParser(std::string file_name, std::string_view text);

  // The next block into `block`; false at the end of the text. A syntax error prints the
  // PARSE ERROR message and throws ParseError. An ActionOverride whose closing parenthesis
  // is missing at the end of its line, as some published scripts have it, is read as if it
  // were there, with a warning naming the file and line.
  bool next_block(BafBlock& block);

  const std::string& file_name() const { return lexer_.file_name(); }

 private:
  void shift();
  void expect(BafTokenKind kind, const char* what);
  std::int32_t parse_call(BafBlock& block);
  // The argument list of the call whose name has been read into node `call`.
  std::int32_t parse_call_after_name(BafBlock& block, std::int32_t call);
  std::int32_t parse_argument(BafBlock& block);
  std::int32_t parse_bracket(BafBlock& block);
  std::int32_t add_node(BafBlock& block, BafNodeKind kind, const BafToken& token);
  [[noreturn]] void fail(const std::string& message) const;

  BafLexer lexer_;
  BafToken token_;
  int previous_line_ = 1;
};

}  // namespace tazel
