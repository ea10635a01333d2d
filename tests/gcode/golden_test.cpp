// Golden runs: a G-code program in, the controller commands and messages out, compared
// with the expected trace beside it. Runs on the real planner and the simulated machine
// (virtual clock, instant moves), driving motion the way the supervisor does: one block
// after another, streaming each started path to its end before the next block.
// Set TANDO_UPDATE_GOLDEN=1 to rewrite the expected traces after a deliberate change.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "corvane/corvane.h"
#include "gcode/interpreter.h"
#include "tests/gcode/sim_session.h"

namespace {

class GoldenRun : public SimSession, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    SimSession::SetUp();
    OpenMachine(false);  // a path streams over several ticks, as it runs
    const MachineConfig& c = session->config;
    ASSERT_EQ(SetPathParams2(c.pfreq, c.bufsize, c.xaxis, c.yaxis, c.zaxis, 255, 0, c.xscale, c.yscale, c.zscale,
                             c.pathAccel),
              0);
    session->origin[0] = 0.25f;  // program zero a quarter unit right of machine zero
    SetOrigin(0.25f, 0, 0);
    SetTangentTolerance(c.maxang);
    SetFeedrate(0.1f * c.maxPathFeed);
    session->tools.length[1] = 1.25f;
    session->tools.length[2] = 2.5f;
    session->pathTimerIntervalMs = 250;
    // Point-to-point moves as sent; paths only by where they end, which the planner's
    // own tests pin down point by point.
    vekbus::SimSetTrace([this](const vekbus::Command& cmd) {
      if (std::strcmp(cmd.name, "ServoLoadTraj") != 0) return;
      out << "  " << cmd.name << ' ' << int(cmd.addr);
      for (int i = 0; i < cmd.nargs; ++i) out << ' ' << cmd.args[i];
      out << '\n';
    });
    VekSetMessageHandler([](const char* text, int, void* self) { static_cast<GoldenRun*>(self)->out << "  message: " << text << '\n'; },
                         this);
  }

  bool MotionEnded() {
    bool pathRunning = false, allDone = true;
    for (uint8_t addr = 1; addr <= 3; ++addr) {
      if (ServoGetAux(addr) & 0x40) pathRunning = true;
      if (!(VekGetStat(addr) & 0x01)) allDone = false;
    }
    int& state = session->run.motionState;
    if ((state == 2 && !pathRunning) || (state == 3 && allDone)) state = 0;
    return state == 0;
  }

  // Supervisor ticks until the motion and any dwell are over.
  void FinishMotion() {
    int& state = session->run.motionState;
    bool path = state == 1;
    for (int tick = 0; tick < 100000 && (state != 0 || session->interp.dwellTicks > 0); ++tick) {
      if (session->interp.dwellTicks > 0) --session->interp.dwellTicks;
      vekbus::SimAdvance(session->pathTimerIntervalMs / 1000.0);
      if (state == 1) {
        int r = AddPathPoints();
        ASSERT_GE(r, -1);  // no lost controller, no path stopped short
        if (r != -1) continue;
        state = 2;  // the last point is sent; the status read next must be fresh
      }
      for (uint8_t addr = 1; addr <= 3; ++addr) VekNoOp(addr);
      MotionEnded();
    }
    ASSERT_EQ(state, 0);
    if (!path) return;
    out << "  path ends at";  // the commanded position: where the last point put each axis
    for (uint8_t addr = 1; addr <= 3; ++addr) out << ' ' << ServoGetPos(addr) + ServoGetPError(addr);
    out << '\n';
  }

  void RunProgram() {
    ProgramBuffer& program = session->program;
    while (program.currentLine < program.lineCount) {
      const char* line = program.Line(program.currentLine);
      out << program.currentLine << ": " << line << '\n';
      int r = ExecuteBlock(*session, line, session->contouringChecked);
      if (r != 0) out << "  result " << r << '\n';
      if (r == -1) {
        FinishMotion();
        continue;
      }
      if (r != 0) {
        ReportInterpreterError(r);
        session->interp.pathPending = 0;
        ++program.currentLine;  // the operator fixes the line and starts again after it
        continue;
      }
      ++program.currentLine;
      int mCode = session->interp.mCode;
      if (mCode >= 0) PerformMCode(*session, mCode);
      if (session->interp.dwellTicks > 0) out << "  dwell " << session->interp.dwellTicks << " ticks\n";
      if (mCode == 30) break;
      FinishMotion();
    }
    if (StartPendingPath()) FinishMotion();
  }

  std::ostringstream out;
};

TEST_P(GoldenRun, TraceMatches) {
  const std::string base = std::string(TANDO_GOLDEN_DIR "/") + GetParam();
  OpenProgramFile(*session, (base + ".txt").c_str());
  ASSERT_GT(session->program.lineCount, 1);
  session->interp.feedPerSecond = 0.0f;
  RunProgram();
  if (std::getenv("TANDO_UPDATE_GOLDEN")) {
    std::ofstream(base + ".trace") << out.str();
    GTEST_SKIP() << "rewrote " << base << ".trace";
  }
  std::ifstream expectedFile(base + ".trace");
  ASSERT_TRUE(expectedFile) << "no " << base << ".trace; run with TANDO_UPDATE_GOLDEN=1";
  std::stringstream expected;
  expected << expectedFile.rdbuf();
  EXPECT_EQ(out.str(), expected.str());
}

INSTANTIATE_TEST_SUITE_P(Programs, GoldenRun, ::testing::Values("square", "offsets"));

}  // namespace
