// Buffer line -> file line: the tool must count lines the way the program loader indexes
// them, or every reported line number is off after the first empty line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/tando_sim/file_lines.h"

namespace {

struct Case {
  const char* name;
  std::string text;
  std::vector<int32_t> fileLines;  // of buffer lines 0, 1, ...
};

TEST(BufferLineToFileLine, FollowsTheLoadersLineRules) {
  const Case cases[] = {
      {"plain LF", "G00 X1\nG01 X2\nM30\n", {1, 2, 3}},
      {"empty lines are not indexed", "G00 X1\n\n\nG01 X2\n", {1, 4}},
      {"CR LF counts once per line", "G00 X1\r\nG01 X2 F10\r\n\r\nM30\r\n", {1, 2, 4}},
      {"a lone CR ends a line", "G00 X1\rG01 X2\r\rM30", {1, 2, 4}},
      {"LF CR is two line ends", "A\n\rB", {1, 3}},
      {"leading empty lines keep an empty line 0", "\n\nG00 X1\n", {1, 3}},
      {"empty file is one empty line", "", {1}},
      {"a line of blanks is a line", "G00\n   \nM30", {1, 2, 3}},
      {"no final line end", "G00\nM30", {1, 2}},
      // The loader keeps a zero byte as it is; the byte after it then starts a new buffer
      // line, though the file's line goes on.
      {"a zero byte starts a buffer line", std::string("G00\0X1\nM30", 10), {1, 1, 2}},
      {"a zero byte after a line end is a line", std::string("G00\n\0X1", 7), {1, 2, 2}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BufferLineToFileLine(c.text), c.fileLines) << c.name;
  }
}

}  // namespace
