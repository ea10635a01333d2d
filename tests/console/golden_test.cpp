// Golden traces: a program in, the commands the controllers received out, tick by tick,
// diffed against the expected trace beside it. Status no-ops are left out; each batch of
// path points shows its count and last point. TANDO_UPDATE_GOLDEN=1 rewrites the traces.
#include <cstdlib>
#include <sstream>

#include "tests/console/console_fixture.h"

namespace console_test {
namespace {

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string Describe(const TracedCommand& c) {
  std::string line = c.name + " " + std::to_string(c.addr);
  for (int32_t a : c.args) line += " " + std::to_string(a);
  if (c.npoints > 0) line += " last=" + std::to_string(c.lastPoint);
  return line;
}

class GoldenTest : public ConsoleTest, public ::testing::WithParamInterface<const char*> {
 public:
  // Runs the loaded program to its end, pressing Start again after each operator stop,
  // and writes what went out in each tick.
  std::string RunAndTrace() {
    std::string out;
    size_t seen = trace.size();
    size_t shownMessages = messages.size();
    auto flush = [&](const std::string& heading) {
      bool any = false;
      for (; seen < trace.size(); ++seen) {
        if (trace[seen].name == "VekNoOp") continue;
        if (!any) out += heading + "\n";
        any = true;
        out += "  " + Describe(trace[seen]) + "\n";
      }
      for (; shownMessages < messages.size(); ++shownMessages) {
        out += "  message: " + messages[shownMessages] + "\n";
      }
    };
    console->StartButtonClick();
    flush("start");
    for (int tick = 1; tick < 5000; ++tick) {
      Tick();
      flush("tick " + std::to_string(tick) + " line " + std::to_string(program().currentLine));
      if (!Idle()) continue;
      if (program().currentLine == 0) break;  // rewound by M30
      Tick();  // the controls come back
      console->StartButtonClick();
      flush("start");
    }
    return out;
  }
};

TEST_P(GoldenTest, ProgramGivesItsExpectedTrace) {
  const std::filesystem::path golden(CONSOLE_GOLDEN_DIR);
  const std::string name = GetParam();
  StartReady();
  trace.clear();
  Load(ReadFile(golden / (name + ".txt")));
  std::string actual = RunAndTrace();
  const std::filesystem::path expectedFile = golden / (name + ".trace");
  if (std::getenv("TANDO_UPDATE_GOLDEN")) std::ofstream(expectedFile) << actual;
  std::string expected = ReadFile(expectedFile);
  ASSERT_FALSE(expected.empty()) << "no golden trace " << expectedFile;
  if (actual != expected) {
    std::ofstream(dir_.parent_path() / (name + ".trace.actual")) << actual;
    FAIL() << "trace differs; see diff " << expectedFile << " "
           << (dir_.parent_path() / (name + ".trace.actual"));
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, GoldenTest, ::testing::Values("rounded_square"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace console_test
