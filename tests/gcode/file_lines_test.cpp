// Program line <-> file line: the loader's index must number every line as the file does,
// whatever empty lines and line ends it has.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "gcode/program_buffer.h"
#include "gcode/session.h"

namespace {

struct Case {
  const char* name;
  std::string text;
  std::vector<int32_t> fileLines;  // of buffer lines 0, 1, ...
};

TEST(FileLines, NumbersTheLoadersLinesAsTheFileDoes) {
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
      // The loader keeps a zero byte as it is, and the byte after it starts a new buffer
      // line; the file's line goes on.
      {"a zero byte starts a buffer line", std::string("G00\0X1\nM30", 10), {1, 1, 2}},
      {"a zero byte after a line end is a line", std::string("G00\n\0X1", 7), {1, 2, 2}},
  };
  auto session = std::make_unique<Session>();
  const std::string path = testing::TempDir() + "file_lines_test-" + std::to_string(getpid()) + ".nc";
  for (const Case& c : cases) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(c.text.data(), 1, c.text.size(), f);
    std::fclose(f);
    ASSERT_EQ(LoadProgram(*session, path.c_str()), 0) << c.name;
    const ProgramBuffer& program = session->program;
    std::vector<int32_t> numbers;
    for (int k = 0; k < program.lineCount; ++k) numbers.push_back(program.FileLineOf(k));
    EXPECT_EQ(numbers, c.fileLines) << c.name;
    // And back: each file line to the last program line that starts on or before it.
    for (int k = 0; k < program.lineCount; ++k) {
      const int back = program.LineAtFileLine(c.fileLines[static_cast<size_t>(k)]);
      EXPECT_EQ(c.fileLines[static_cast<size_t>(back)], c.fileLines[static_cast<size_t>(k)]) << c.name;
      EXPECT_GE(back, k) << c.name;
    }
  }
  std::remove(path.c_str());
}

// A long file of lines of every length up to 40, ended in turn by LF, CR LF, a lone CR and
// LF CR (two ends), so that runs of line ends fall at every place of the sixteen-byte
// blocks the loader reads and the index's marks fall on every kind of line. The expected
// numbers count the line ends before each line's first byte, one byte at a time.
TEST(FileLines, LongFilesAnsweredInAnyOrder) {
  const char* const kEnds[] = {"\n", "\r\n", "\r", "\n\r"};
  std::string text;
  for (int k = 0; k < 600; ++k) {
    text += std::string(static_cast<size_t>(k * 7 % 41), 'X');
    text += kEnds[k % 4];
  }
  auto session = std::make_unique<Session>();
  const std::string path = testing::TempDir() + "file_lines_long-" + std::to_string(getpid()) + ".nc";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
  ASSERT_EQ(LoadProgram(*session, path.c_str()), 0);
  std::remove(path.c_str());
  const ProgramBuffer& program = session->program;
  std::vector<int32_t> want;
  int32_t line = 1;
  size_t at = 0;
  for (int k = 0; k < program.lineCount; ++k) {
    for (; at < static_cast<size_t>(program.Line(k) - program.Line(0)); ++at) {
      bool crOfCrLf = text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n';
      if (text[at] == '\n' || (text[at] == '\r' && !crOfCrLf)) ++line;
    }
    want.push_back(line);
  }
  ASSERT_GT(want.back(), 600);
  for (int k = program.lineCount - 1; k >= 0; k -= 7) {
    EXPECT_EQ(program.FileLineOf(k), want[static_cast<size_t>(k)]) << "line " << k;
    EXPECT_EQ(program.LineAtFileLine(want[static_cast<size_t>(k)]), k) << "line " << k;
  }
}

}  // namespace
