// Loading programs into the fixed program buffer, its limits, and the seven-row listing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "gcode/program_buffer.h"
#include "gcode/session.h"
#include "recording_view.h"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// Gives each test its own folder, session and recording view. Load writes the text to a real file
// and runs the loader on it, so a test states bytes and reads back lines.
class ProgramFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name together keep tests that run at the same time out of each other's
    // files.
    dir_ = fs::temp_directory_path() /
           ("tando_program_" + std::to_string(getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
    // Must come before the first load, since loading changes the cursor through the view.
    session_->view = &view_;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Write(const std::string& content, const std::string& name = "program.txt") {
    std::string path = (dir_ / name).string();
    // Binary mode keeps CR and LF bytes as given. The temporary stream closes at the end of the
    // statement, so the file is complete before its path is returned; a second call with the same
    // name replaces the content.
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  int Load(const std::string& content) { return LoadProgram(*session_, Write(content).c_str()); }
  // Copies each line up to its zero byte, so the result stays valid after the next load overwrites
  // the buffer.
  std::vector<std::string> LoadedLines() const {
    std::vector<std::string> lines;
    for (int i = 0; i < session_->program.lineCount; ++i) lines.push_back(session_->program.Line(i));
    return lines;
  }

  fs::path dir_;
  std::unique_ptr<Session> session_ = std::make_unique<Session>();
  RecordingView view_;
  MessageLog log_;
};

TEST_F(ProgramFiles, LinesAreSplitOnEitherTerminatorAndEmptyLinesSkipped) {
  struct Case {
    const char* what;
    std::string content;
    Lines lines;
  };
  const Case cases[] = {
      {"CR LF with an empty line", "G00 X1\r\nG01 X2 F10\r\n\r\nM30\r\n", {"G00 X1", "G01 X2 F10", "M30"}},
      {"leading empty line", "\nG00 X1\n", {"", "G00 X1"}},
      {"empty file", "", {""}},
      {"line of blanks", "X1\n   \nX2", {"X1", "   ", "X2"}},
      {"last line without terminator", "X1\nX2", {"X1", "X2"}},
      {"bare CR", "X1\rX2\r\r", {"X1", "X2"}},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Load(c.content), 0) << c.what;
    EXPECT_EQ(LoadedLines(), c.lines) << c.what;
  }
}

TEST_F(ProgramFiles, BusyCursorOnlyWhileReading) {
  ASSERT_EQ(Load("X1\n"), 0);
  EXPECT_EQ(view_.cursors, (std::vector<Cursor>{Cursor::Busy, Cursor::Default}));
}

// n characters in lines of 99 characters and a line feed; the last line may be short.
constexpr int kLineLength = 100;
std::string TextOfSize(int n) {
  std::string text(n, 'X');
  // Line feeds fall at indexes 99, 199 and so on: TextOfSize(250) is two full lines and then 50
  // characters without an end.
  for (int i = kLineLength - 1; i < n; i += kLineLength) text[i] = '\n';
  return text;
}
const std::string kFullLine(kLineLength - 1, 'X');

// The expected counts need kTextSize to be a multiple of 100. With 1000, for example, 999
// characters make nine ended lines and a tenth of 99 characters without its line feed; the 1000th
// character is that line feed, so the count is ten again although the result is -2.
TEST_F(ProgramFiles, SizeLimitKeepsOnlyWholeLines) {
  constexpr int kLargest = ProgramBuffer::kTextSize - 1;
  ASSERT_EQ(Load(TextOfSize(kLargest)), 0);
  EXPECT_EQ(session_->program.lineCount, kLargest / kLineLength + 1);
  EXPECT_EQ(std::string(session_->program.Line(session_->program.lineCount - 1)), kFullLine);

  // One character more is too large; here the area ends on a line end, so all lines stay.
  ASSERT_EQ(Load(TextOfSize(kLargest + 1)), -2);
  EXPECT_EQ(session_->program.lineCount, (kLargest + 1) / kLineLength);
  EXPECT_EQ(std::string(session_->program.Line(session_->program.lineCount - 1)), kFullLine);

  // Shifted by one empty line, the area ends inside a line: that line is dropped.
  ASSERT_EQ(Load("\n" + TextOfSize(kLargest + 50)), -2);
  // With the same 1000, the empty line and nine full lines stay. The tenth full line has its 99
  // characters inside the area but its line feed just beyond, so it is dropped.
  EXPECT_EQ(session_->program.lineCount, 1 + kLargest / kLineLength);
  EXPECT_EQ(std::string(session_->program.Line(session_->program.lineCount - 1)), kFullLine);

  // A single line that fills the area leaves one empty line, never a cut block.
  ASSERT_EQ(Load(std::string(ProgramBuffer::kTextSize + 10, 'X')), -2);
  EXPECT_EQ(LoadedLines(), Lines{""});
}

// Each line carries its own index, so its text alone shows which line was kept or listed.
std::string LinesOf(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += "X" + std::to_string(i) + "\n";
  return text;
}

// LinesOf(99999) is 688,883 characters. The text area must hold that much, or the size limit would
// answer before the line limit.
TEST_F(ProgramFiles, LineLimitKeepsTheLinesBeforeIt) {
  ASSERT_EQ(Load(LinesOf(99999)), 0);
  EXPECT_EQ(session_->program.lineCount, 99999);
  ASSERT_EQ(Load(LinesOf(100000)), -3);
  EXPECT_EQ(session_->program.lineCount, 99999);
  EXPECT_EQ(std::string(session_->program.Line(99998)), "X99998");
}

// The cases share one session and run in order: the two paths that can't be opened leave the four
// lines of the first case in place, and the listing is still drawn from them.
TEST_F(ProgramFiles, OpenReportsEachFailureAndRewinds) {
  struct Case {
    const char* what;
    std::string path;
    const char* message;  // null: none
  };
  const Case cases[] = {
      {"loads", Write("G00 X1\nX2\nX3\nX4\n", "four.txt"), nullptr},
      {"missing file", (dir_ / "missing.txt").string(), "Could not open selected G-Code file"},
      {"a folder", dir_.string(), "Could not open selected G-Code file"},
      {"too large", Write(TextOfSize(ProgramBuffer::kTextSize), "large.txt"), "G-Code file too large"},
      {"too many lines", Write(LinesOf(100000), "long.txt"), "G-Code file has too many lines"},
  };
  for (const Case& c : cases) {
    // Stale values set before each case, so that the zeros checked below prove a reset even when
    // the open fails.
    session_->program.currentLine = 5;
    session_->interp.feedPerSecond = 0.5f;
    OpenProgramFile(*session_, c.path.c_str());
    std::vector<std::string> expected;
    if (c.message) expected.push_back(c.message);
    EXPECT_EQ(log_.Take(), expected) << c.what;
    EXPECT_EQ(session_->program.currentLine, 0) << c.what;
    EXPECT_EQ(session_->interp.feedPerSecond, 0.0f) << c.what;
    EXPECT_EQ(view_.rows.size(), std::min<size_t>(session_->program.lineCount, 7)) << c.what;
    EXPECT_EQ(view_.selected, 0) << c.what;
  }
}

TEST_F(ProgramFiles, FileThatCannotBeOpenedKeepsTheProgram) {
  OpenProgramFile(*session_, Write("G00 X1\nX2\nX3\nX4\n").c_str());
  EXPECT_EQ(view_.rows, (Lines{"G00 X1", "X2", "X3", "X4"}));
  OpenProgramFile(*session_, (dir_ / "missing.txt").c_str());
  EXPECT_EQ(LoadedLines(), (Lines{"G00 X1", "X2", "X3", "X4"}));
  EXPECT_EQ(view_.rows, (Lines{"G00 X1", "X2", "X3", "X4"}));
}

TEST_F(ProgramFiles, ListingKeepsTheLineInTheFourthRow) {
  ASSERT_EQ(Load(LinesOf(10)), 0);
  struct Case {
    int line, first, rows, selected;
  };
  const Case cases[] = {{0, 0, 7, 0}, {2, 0, 7, 2}, {3, 0, 7, 3}, {5, 2, 7, 3}, {9, 6, 4, 3}};
  for (const Case& c : cases) {
    ShowListing(*session_, c.line);
    const ProgramBuffer& program = session_->program;
    EXPECT_EQ(program.listingFirst, c.first) << "line " << c.line;
    EXPECT_EQ(program.listingRows, c.rows) << "line " << c.line;
    EXPECT_EQ(program.listingSelected, c.selected) << "line " << c.line;
    ASSERT_EQ(view_.rows.size(), size_t(c.rows)) << "line " << c.line;
    EXPECT_EQ(view_.rows.front(), "X" + std::to_string(c.first)) << "line " << c.line;
    EXPECT_EQ(view_.selected, c.selected) << "line " << c.line;
  }
}

// Nothing is loaded here, unlike an empty file, which gives one empty line. The view must still be
// told once, with no rows.
TEST_F(ProgramFiles, EmptyBufferShowsAnEmptyListing) {
  ShowListing(*session_, 0);
  EXPECT_EQ(view_.listings, 1);
  EXPECT_TRUE(view_.rows.empty());
  EXPECT_EQ(session_->program.listingRows, 0);
}

}  // namespace

namespace {

// The line rule one byte at a time: CR and LF become zeros, and every other byte that
// follows a zero starts a line. The loader scans eight bytes at a time and must agree,
// wherever the line ends fall within a word.
std::vector<int32_t> LineStartsByteByByte(std::string text) {
  std::vector<int32_t> starts{0};
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') text[i] = '\0';
    else if (i > 0 && text[i - 1] == '\0') starts.push_back(static_cast<int32_t>(i));
  }
  return starts;
}

TEST_F(ProgramFiles, LineStartsAgreeWithTheByteByByteRuleOnRandomText) {
  // The fixed seed lets a failing round be run again.
  std::mt19937 random(2024);
  const char alphabet[] = {'G', '1', ' ', '.', '\r', '\n', '\0'};
  for (int round = 0; round < 300; ++round) {
    // Lengths run from 0 to 79, covering empty text, less than one word and several words with a
    // remainder.
    std::string content(random() % 80, ' ');
    // A third of the draws use the whole alphabet and the rest its first four characters, so about
    // one character in seven is CR, LF or zero: runs of them occur, with stretches of ordinary
    // text between.
    for (char& c : content) c = alphabet[random() % (random() % 3 == 0 ? 7 : 4)];
    ASSERT_EQ(Load(content), 0);
    std::vector<int32_t> expected = LineStartsByteByByte(content);
    const ProgramBuffer& program = session_->program;
    // Stops at a differing count, since the loop below indexes expected by the loader's line
    // numbers.
    ASSERT_EQ(program.lineCount, static_cast<int>(expected.size())) << round;
    for (int line = 0; line < program.lineCount; ++line) {
      // Compares offsets rather than text, because two equal lines at different places would
      // otherwise pass for each other.
      ASSERT_EQ(program.Line(line) - program.Line(0), expected[line]) << round << " line " << line;
    }
  }
}

}  // namespace
