/*
 * Composes the texts of each error when it is raised, so the accessors only return stored strings.
 * Causes are kept as text too, which means the original exception need not outlive its handler.
 */
#include "base/error.h"

#include <cerrno>
#include <cstring>

namespace tazel {

// The base class is initialised first and copies the description for what(), before the member
// takes it by move.
Error::Error(Kind kind, std::string message, std::string description, std::string cause)
    : std::runtime_error(description), kind_(kind), message_(std::move(message)),
      description_(std::move(description)), cause_(std::move(cause)) {}

namespace {

// Joins the chain, newest first: an error B raised because of A gives Failure("B") <-
// Failure("A").
std::string cause_of(const std::exception& e) {
  std::string cause = describe_exception(e);
  if (auto* error = dynamic_cast<const Error*>(&e); error && !error->cause().empty())
    cause += " <- " + error->cause();
  return cause;
}

}  // namespace

Failure::Failure(std::string message)
    : Error(Kind::Failure, message, "Failure(\"" + message + "\")") {}

Failure::Failure(std::string message, const std::exception& cause)
    : Error(Kind::Failure, message, "Failure(\"" + message + "\")", cause_of(cause)) {}

NotFound::NotFound() : Error(Kind::NotFound, "", "Not_found") {}

ParseError::ParseError(SourceSpan where)
    : Error(Kind::ParseError, "", "Parsing.Parse_error"), where_(std::move(where)) {}

// The context goes only into the description; message() holds the system's text alone.
SystemError::SystemError(int code, const std::string& context)
    : Error(Kind::System, std::strerror(code),
            "Sys_error(" + errno_name(code) + ", \"" + context + ": " + std::strerror(code) +
                "\")"),
      code_(code) {}

std::string errno_name(int code) {
  switch (code) {
    case ENOENT: return "ENOENT";
    case EACCES: return "EACCES";
    case EPERM: return "EPERM";
    case EISDIR: return "EISDIR";
    case ENOTDIR: return "ENOTDIR";
    case EEXIST: return "EEXIST";
    case EROFS: return "EROFS";
    case ENOSPC: return "ENOSPC";
    case EMFILE: return "EMFILE";
    case ENAMETOOLONG: return "ENAMETOOLONG";
    case EIO: return "EIO";
    case EINVAL: return "EINVAL";
    case EBUSY: return "EBUSY";
    case ENOTEMPTY: return "ENOTEMPTY";
    // An unlisted code keeps its number, as in "E110".
    default: return "E" + std::to_string(code);
  }
}

std::string describe_exception(const std::exception& e) {
  // Exceptions from outside the Error family are shown in the Failure form, around their what()
  // text.
  if (auto* error = dynamic_cast<const Error*>(&e)) return error->describe();
  return std::string("Failure(\"") + e.what() + "\")";
}

}  // namespace tazel
