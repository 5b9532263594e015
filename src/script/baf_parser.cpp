/*
 * Parses script text by recursive descent, one IF ... END block for each call of next_block(). The
 * parser holds a single token of lookahead in token_, and shift() is the step that replaces it.
 * Calls, arguments and brackets all become entries of the block's one node list, linked by index
 * through first_child and next, with -1 as the "none yet" mark while a list is being built. Errors
 * print the place of the current token and throw ParseError.
 */
#include "script/baf_parser.h"

#include "base/bytes.h"
#include "base/error.h"
#include "base/messages.h"

namespace tazel {

// Empties every list, so a block can be filled again with indexes that count from 0.
void BafBlock::clear() {
  place = {};
  nodes.clear();
  triggers.clear();
  responses.clear();
  actions.clear();
}

BafParser::BafParser(std::string file_name, std::string_view text)
    : lexer_(std::move(file_name), text) {
  // Reads the first token at once, so constructing a parser can already throw on a lexer error.
  token_ = lexer_.next();
}

void BafParser::shift() {
  // Remembers the line of the token being used up; parse_call_after_name needs it to tell whether
  // the next one stands on a later line.
  previous_line_ = token_.place.line;
  token_ = lexer_.next();
}

void BafParser::fail(const std::string& message) const {
  const BafPlace& at = token_.place;
  const std::string near =
      token_.kind == BafTokenKind::End ? std::string("end of file") : std::string(token_.text);
  log_and_print("[%s] PARSE ERROR at line %d column %d-%d\nNear Text: %s\n\t%s\n", file_name(),
                at.line, at.first_column, at.last_column, near, message);
  throw ParseError(SourceSpan{file_name(), at.line, at.first_column, at.last_column});
}

void BafParser::expect(BafTokenKind kind, const char* what) {
  if (token_.kind != kind) fail(std::string("syntax error: expected ") + what);
  shift();
}

// Hands back an index and not a reference, because adding further nodes may move the ones already
// stored.
std::int32_t BafParser::add_node(BafBlock& block, BafNodeKind kind, const BafToken& token) {
  BafNode& node = block.nodes.emplace_back();
  node.kind = kind;
  node.text = token.text;
  node.number = token.number;
  node.place = token.place;
  return static_cast<std::int32_t>(block.nodes.size() - 1);
}

// Expects token_ at the `[`. `[1.2.A]` gives a Bracket node with three children, chained 1, 2, A.
// At least one atom is required, and one after each dot, so `[]` and `[1.]` are errors.
std::int32_t BafParser::parse_bracket(BafBlock& block) {
  const std::int32_t bracket = add_node(block, BafNodeKind::Bracket, token_);
  shift();
  std::int32_t last = -1;
  for (;;) {
    if (token_.kind != BafTokenKind::Integer && token_.kind != BafTokenKind::Word)
      fail("syntax error: expected a number or a word inside [...]");
    const std::int32_t atom = add_node(
        block, token_.kind == BafTokenKind::Integer ? BafNodeKind::Integer : BafNodeKind::Word,
        token_);
    if (last < 0)
      block.nodes[bracket].first_child = atom;
    else
      block.nodes[last].next = atom;
    last = atom;
    ++block.nodes[bracket].children;
    shift();
    if (token_.kind == BafTokenKind::RightBracket) break;
    expect(BafTokenKind::Dot, ". or ]");
  }
  // Stretches the node's place, so far that of the `[`, to the closing bracket.
  block.nodes[bracket].place.last_column = token_.place.last_column;
  shift();
  return bracket;
}

std::int32_t BafParser::parse_argument(BafBlock& block) {
  std::int32_t argument = -1;
  switch (token_.kind) {
    case BafTokenKind::Word:
    case BafTokenKind::Integer: {
      const bool word = token_.kind == BafTokenKind::Word;
      // Copied before shift() overwrites token_: only the token after the name tells a call from a
      // plain word or number.
      const BafToken name = token_;
      shift();
      if (token_.kind == BafTokenKind::LeftParen) {
        // A call: an object function, or the action of an ActionOverride.
        argument = parse_call_after_name(block, add_node(block, BafNodeKind::Call, name));
      } else {
        argument = add_node(block, word ? BafNodeKind::Word : BafNodeKind::Integer, name);
      }
      break;
    }
    case BafTokenKind::String:
      argument = add_node(block, BafNodeKind::String, token_);
      shift();
      break;
    case BafTokenKind::TransRef:
      argument = add_node(block, BafNodeKind::TransRef, token_);
      shift();
      break;
    case BafTokenKind::StringRef:
      argument = add_node(block, BafNodeKind::StringRef, token_);
      shift();
      break;
    case BafTokenKind::LeftBracket:
      argument = parse_bracket(block);
      break;
    default:
      fail("syntax error: expected an argument");
  }
  // A bracket directly after an argument is attached to it as its rectangle and is not counted
  // among the call's children. In `F([1][2.3])` the call has one child, `[1]`, whose rectangle is
  // `[2.3]`.
  if (token_.kind == BafTokenKind::LeftBracket) {
    const std::int32_t rectangle = parse_bracket(block);
    block.nodes[argument].rectangle = rectangle;
  }
  return argument;
}

std::int32_t BafParser::parse_call(BafBlock& block) {
  if (token_.kind != BafTokenKind::Word && token_.kind != BafTokenKind::Integer)
    fail("syntax error: expected a trigger or action name");
  const std::int32_t call = add_node(block, BafNodeKind::Call, token_);
  shift();
  return parse_call_after_name(block, call);
}

// Expects the name to be used up already and returns the same `call` index once its arguments are
// linked. `F(a,b)` ends with children 2, first_child at a, and a's next at b. A comma must be
// followed by another argument.
std::int32_t BafParser::parse_call_after_name(BafBlock& block, std::int32_t call) {
  expect(BafTokenKind::LeftParen, "(");
  if (token_.kind == BafTokenKind::RightParen) {
    shift();
    return call;
  }
  std::int32_t last = -1;
  for (;;) {
    const std::int32_t argument = parse_argument(block);
    if (last < 0)
      block.nodes[call].first_child = argument;
    else
      block.nodes[last].next = argument;
    last = argument;
    ++block.nodes[call].children;
    if (token_.kind == BafTokenKind::Comma) {
      shift();
      continue;
    }
    if (token_.kind == BafTokenKind::RightParen) {
      shift();
      return call;
    }
    // A missing `)` is accepted only for this name and only when the next token stands on a later
    // line than the last one used. That token is not shifted, so it starts the next action.
    if (token_.place.line > previous_line_ &&
        equal_upper(block.nodes[call].text, "ActionOverride")) {
      log_and_print(
          "WARNING: [%s] line %d: ActionOverride has no closing parenthesis; read as if it had "
          "one\n",
          file_name(), previous_line_);
      return call;
    }
    fail("syntax error: expected , or )");
  }
}

bool BafParser::next_block(BafBlock& block) {
  block.clear();
  // The only way to false; a broken block throws and leaves `block` partly filled.
  if (token_.kind == BafTokenKind::End) return false;
  block.place = token_.place;
  expect(BafTokenKind::If, "IF");
  // Ends at THEN alone: any other token goes to parse_call, which throws unless it can start a
  // call, so the end of input cannot loop. No triggers at all is accepted.
  while (token_.kind != BafTokenKind::Then) {
    BafTrigger trigger;
    if (token_.kind == BafTokenKind::Bang) {
      // `!A()` and `#1 A()` set the same flags. One prefix is allowed per trigger.
      trigger.flags = 1;
      shift();
    } else if (token_.kind == BafTokenKind::StringRef) {
      trigger.flags = token_.number;
      shift();
    }
    trigger.call = parse_call(block);
    block.triggers.push_back(trigger);
  }
  shift();
  while (token_.kind == BafTokenKind::Response) {
    BafResponse response;
    response.place = token_.place;
    shift();
    if (token_.kind != BafTokenKind::StringRef)
      fail("syntax error: expected #weight after RESPONSE");
    response.weight = token_.number;
    shift();
    // All responses share one action list and each marks its slice. With two actions in the first
    // response and one in the second, first_action is 0 and then 2, and action_count is 2 and then
    // 1.
    response.first_action = static_cast<std::int32_t>(block.actions.size());
    while (token_.kind == BafTokenKind::Word || token_.kind == BafTokenKind::Integer) {
      block.actions.push_back(parse_call(block));
      ++response.action_count;
    }
    block.responses.push_back(response);
  }
  // Reached with any token but RESPONSE, also when there was no response at all, hence both words
  // in the message.
  expect(BafTokenKind::EndKeyword, "RESPONSE or END");
  return true;
}

}  // namespace tazel
