#include "base/error.h"

#include <gtest/gtest.h>

namespace tazel {
namespace {

TEST(Error, Descriptions) {
  EXPECT_EQ("Failure(\"error loading x\")", Failure("error loading x").describe());
  EXPECT_EQ("Not_found", NotFound().describe());
  const ParseError parse_error(SourceSpan{"x.d", 3, 4, 6});
  EXPECT_EQ("Parsing.Parse_error", parse_error.describe());
  EXPECT_EQ(3, parse_error.where().line);
  EXPECT_EQ("Sys_error(EACCES, \"f.tlk: Permission denied\")", SystemError(EACCES, "f.tlk").describe());
  EXPECT_EQ("Failure(\"other\")", describe_exception(std::runtime_error("other")));
}

// A failure raised because of another keeps it, with its own cause, and is described as
// itself.
TEST(Error, AFailureKeepsItsCause) {
  const Failure inner("cyclic translation @1", NotFound());
  const Failure outer("resolve", inner);
  EXPECT_EQ("Failure(\"resolve\")", outer.describe());
  EXPECT_EQ("Failure(\"cyclic translation @1\") <- Not_found", outer.cause());
  EXPECT_EQ("", Failure("plain").cause());
}

}  // namespace
}  // namespace tazel
