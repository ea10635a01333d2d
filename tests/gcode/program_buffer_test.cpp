// Loading programs into the program buffer, in one go and a slice at a time, its refusals,
// and the seven-row listing.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "gcode/program_buffer.h"
#include "gcode/program_loader.h"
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

// Each line carries its own index, so its text alone shows which line was kept or listed.
std::string LinesOf(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += "X" + std::to_string(i) + "\n";
  return text;
}

// Larger than the areas of old (2.5 MB, 100,000 lines): every line is there, the last
// one too, and line numbers come from the index, not from counting.
TEST_F(ProgramFiles, AProgramOfAnySizeLoadsWhole) {
  constexpr int kLines = 400000;
  ASSERT_EQ(Load(LinesOf(kLines) + "M30"), 0);
  const ProgramBuffer& program = session_->program;
  ASSERT_EQ(program.lineCount, kLines + 1);
  EXPECT_EQ(std::string(program.Line(kLines - 1)), "X" + std::to_string(kLines - 1));
  EXPECT_EQ(std::string(program.Line(kLines)), "M30");
  EXPECT_EQ(program.FileLineOf(kLines), kLines + 1);
  EXPECT_EQ(program.LineAtFileLine(kLines / 2 + 1), kLines / 2);
  EXPECT_GT(program.text().size(), 3000000u);
  // A few bytes a line at most beside the text.
  EXPECT_LT(program.memoryBytes(), program.text().size() + 2 * static_cast<size_t>(kLines) + (1 << 20));
}

// The loader reads a slice at a time; wherever the slices end (inside a line, inside a
// run of line ends, between a CR and its LF), the lines and their file numbers are those
// of the whole file read at once.
TEST_F(ProgramFiles, SlicesOfAnySizeIndexAsTheWholeFile) {
  std::mt19937 random(77);
  const char alphabet[] = {'G', '1', ' ', '\r', '\n', '\0'};
  for (int round = 0; round < 60; ++round) {
    std::string content(random() % 300, ' ');
    for (char& c : content) c = alphabet[random() % (random() % 2 ? 6 : 3)];
    const std::string path = Write(content);
    ASSERT_EQ(Load(content), 0);
    std::vector<std::pair<std::string, int>> whole;
    for (int i = 0; i < session_->program.lineCount; ++i) {
      whole.emplace_back(session_->program.Line(i), session_->program.FileLineOf(i));
    }
    for (size_t slice : {1, 2, 3, 16, 17}) {
      ProgramBuffer program;
      ProgramLoader loader;
      int result = loader.Begin(program, path.c_str());
      while (result == ProgramLoader::kReading) result = loader.Continue(program, slice);
      ASSERT_EQ(result, 0) << round;
      std::vector<std::pair<std::string, int>> sliced;
      for (int i = 0; i < program.lineCount; ++i) sliced.emplace_back(program.Line(i), program.FileLineOf(i));
      ASSERT_EQ(sliced, whole) << "round " << round << ", slices of " << slice;
    }
  }
}

// The program is the loader's own copy: a file changed while it loads is refused with a
// message instead of giving a mix of two programs, and one changed once it is loaded
// changes nothing (a mapped file cut short would crash the console when touched).
TEST_F(ProgramFiles, AFileChangedWhileItLoadsIsRefused) {
  const std::string text = LinesOf(5000);
  struct Case {
    const char* what;
    std::function<void(const std::string& path)> change;
  };
  const Case cases[] = {
      {"cut short", [](const std::string& path) { ASSERT_EQ(truncate(path.c_str(), 100), 0); }},
      {"grown", [](const std::string& path) { std::ofstream(path, std::ios::app) << "G00 X1\n"; }},
      {"written anew", [&](const std::string& path) {
         struct timespec later[2] = {{0, UTIME_OMIT}, {1, 0}};
         ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), later, 0), 0);
       }},
  };
  for (const Case& c : cases) {
    const std::string path = Write(text);
    ProgramBuffer& program = session_->program;
    ProgramLoader loader;
    ASSERT_EQ(loader.Begin(program, path.c_str()), ProgramLoader::kReading) << c.what;
    ASSERT_EQ(loader.Continue(program, 1000), ProgramLoader::kReading) << c.what;
    c.change(path);
    int result;
    while ((result = loader.Continue(program, 1000)) == ProgramLoader::kReading) {
    }
    EXPECT_EQ(result, -1) << c.what;
    EXPECT_EQ(loader.detail(), "It changed while it was read; open it again.") << c.what;
    EXPECT_EQ(LoadedLines(), Lines{""}) << c.what;
  }

  const std::string path = Write(text);
  ASSERT_EQ(Load(text), 0);
  ASSERT_EQ(truncate(path.c_str(), 0), 0);
  EXPECT_EQ(session_->program.lineCount, 5000);
  EXPECT_EQ(std::string(session_->program.Line(4999)), "X4999");
}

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
  };
  for (const Case& c : cases) {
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

// Neither a file that cannot be opened nor one that cannot fit in memory (a sparse file
// of a terabyte, which costs the disk nothing) touches the program loaded before.
TEST_F(ProgramFiles, FileThatCannotBeLoadedKeepsTheProgram) {
  const std::string huge = (dir_ / "huge.nc").string();
  std::ofstream(huge).close();
  if (truncate(huge.c_str(), off_t{1} << 40) != 0) GTEST_SKIP() << "no sparse file of 1 TiB here";
  struct Case {
    std::string path;
    const char* message;
  };
  const Case cases[] = {
      {(dir_ / "missing.txt").string(), "Could not open selected G-Code file"},
      {huge, "G-Code file too large\nIt needs about "},
  };
  for (const Case& c : cases) {
    OpenProgramFile(*session_, Write("G00 X1\nX2\nX3\nX4\n").c_str());
    log_.Take();
    OpenProgramFile(*session_, c.path.c_str());
    const std::vector<std::string> messages = log_.Take();
    ASSERT_EQ(messages.size(), 1u) << c.path;
    EXPECT_EQ(messages[0].rfind(c.message, 0), 0u) << messages[0];
    EXPECT_EQ(LoadedLines(), (Lines{"G00 X1", "X2", "X3", "X4"}));
    EXPECT_EQ(view_.rows, (Lines{"G00 X1", "X2", "X3", "X4"}));
  }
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
