// The one error type of the program: a failure with a message, a failed lookup,
// a parse error or an operating-system error, each with its one-line description.
#pragma once

#include <stdexcept>
#include <string>

namespace tazel {

class Error : public std::runtime_error {
 public:
  enum class Kind { Failure, NotFound, ParseError, System };

  Kind kind() const { return kind_; }
  // The text the failure was raised with (for System: the operating system's text).
  const std::string& message() const { return message_; }
  // The one-line form shown in ERROR lines: Failure("m"), Not_found, Parsing.Parse_error,
  // or Sys_error(ENAME, "context: text").
  const std::string& describe() const { return description_; }
  // The description of the error this one was raised because of, empty when none.
  const std::string& cause() const { return cause_; }

 protected:
  Error(Kind kind, std::string message, std::string description, std::string cause = {});

 private:
  Kind kind_;
  std::string message_;
  std::string description_;
  std::string cause_;
};

// Raised with a message of this program's own.
class Failure : public Error {
 public:
  explicit Failure(std::string message);
  // Raised because of `cause`, which it keeps (with the cause's own cause).
  Failure(std::string message, const std::exception& cause);
};

// A game resource found nowhere: described as the failure it is, and told apart from a
// resource that is there but cannot be read.
class MissingResource : public Failure {
 public:
  using Failure::Failure;
};

// A lookup found nothing.
class NotFound : public Error {
 public:
  NotFound();
};

// Where in a source file something was read: its file, line and first and last column.
struct SourceSpan {
  std::string file_name;
  int line = 0;
  int first_column = 0;
  int last_column = 0;
};

// The parser could not read its input; `where` is the token it stopped at.
class ParseError : public Error {
 public:
  explicit ParseError(SourceSpan where);
  const SourceSpan& where() const { return where_; }

 private:
  SourceSpan where_;
};

// An operating-system call failed with errno `code` while working on `context`.
class SystemError : public Error {
 public:
  SystemError(int code, const std::string& context);
  int code() const { return code_; }

 private:
  int code_;
};

// The symbolic name of an errno value ("ENOENT"), or "E<number>" when unknown.
std::string errno_name(int code);

// The description of any exception that reaches a job's handler.
std::string describe_exception(const std::exception& e);

}  // namespace tazel
