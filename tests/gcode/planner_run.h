// Test fixture: blocks run one after another on the real planner and the simulated machine
// (virtual clock), as the supervisor runs them: a handed-back block runs again once the
// path it started has been streamed to its end.
#ifndef TESTS_GCODE_PLANNER_RUN_H
#define TESTS_GCODE_PLANNER_RUN_H

#include <memory>
#include <string>
#include <vector>

#include "corvane/corvane.h"
#include "gcode/interpreter.h"
#include "tests/gcode/sim_session.h"

class PlannerRun : public SimSession {
 protected:
  // scale: counts per unit on every axis; the origin puts program zero off the grid too.
  void Configure(float scale, float originX = 0.0f) {
    MachineConfig& c = session->config;
    c.xscale = c.yscale = c.zscale = scale;
    c.maxPathFeed = 1000.0f;
    OpenMachine(false);
    ASSERT_EQ(SetPathParams2(c.pfreq, c.bufsize, c.xaxis, c.yaxis, c.zaxis, 255, 0, c.xscale,
                             c.yscale, c.zscale, c.pathAccel),
              0);
    SetTangentTolerance(c.maxang);
    session->origin[0] = originX;
    SetOrigin(originX, 0, 0);
  }

  // Streams a started path, or waits for a point-to-point move, until all motion is over.
  void FinishMotion() {
    int& state = session->run.motionState;
    for (int tick = 0; tick < 100000 && state != 0; ++tick) {
      vekbus::SimAdvance(0.25);
      if (state == 1) {
        if (AddPathPoints() == -1) state = 2;
        continue;
      }
      bool pathRunning = false, allDone = true;
      for (uint8_t addr = 1; addr <= 3; ++addr) VekNoOp(addr);  // fresh status
      for (uint8_t addr = 1; addr <= 3; ++addr) {
        if (ServoGetAux(addr) & 0x40) pathRunning = true;
        if (!(VekGetStat(addr) & 0x01)) allDone = false;
      }
      if ((state == 2 && !pathRunning) || (state == 3 && allDone)) state = 0;
    }
    ASSERT_EQ(state, 0);
  }

  // Runs the blocks as the supervisor does; the indexes of the refused ones.
  std::vector<int> Refused(const std::vector<std::string>& blocks, int contouring) {
    std::vector<int> refused;
    for (size_t i = 0; i < blocks.size();) {
      int r = ExecuteBlock(*session, blocks[i].c_str(), contouring);
      if (r == -1) {
        ++handedBack;
        FinishMotion();
        continue;
      }
      if (r != 0) {
        refused.push_back(static_cast<int>(i));
        session->interp.pathPending = 0;
      }
      ++i;
      FinishMotion();
    }
    if (StartPendingPath()) FinishMotion();
    return refused;
  }

  // A fresh session and machine, for the next case of a table.
  void Restart() {
    vekbus::SimSetTrace({});
    VekShutdown();
    session = std::make_unique<Session>();
    handedBack = 0;
    SetUp();
  }

  int handedBack = 0;  // blocks handed back by Refused
};

#endif
