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

}  // namespace
}  // namespace tazel
