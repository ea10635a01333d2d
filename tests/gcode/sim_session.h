// Test fixture: a Session for the simulated three-axis machine in virtual time, with every
// bus command that moves an axis recorded as one line of text and every message kept.
#ifndef TESTS_GCODE_SIM_SESSION_H
#define TESTS_GCODE_SIM_SESSION_H

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "config/simulated_machine.h"
#include "corvane/corvane.h"
#include "gcode/interpreter.h"
#include "gcode/session.h"
#include "tests/gcode/recording_view.h"
#include "vekbus/sim.h"
#include "vekbus/vekbus.h"

class SimSession : public ::testing::Test {
 protected:
  // The sample machine: addresses 1 to 3, 2000 counts per unit, 2/2/1 units per second.
  static void ConfigureMachine(MachineConfig& c) {
    std::strcpy(c.comport, "SIM");
    c.xaxis = 1;
    c.yaxis = 2;
    c.zaxis = 3;
    c.bufsize = 30;
    c.pfreq = 30;
    c.xscale = c.yscale = c.zscale = 2000.0f;
    c.xaccel = c.yaccel = c.zaccel = 10.0f;
    c.xmaxvel = c.ymaxvel = 2.0f;
    c.zmaxvel = 1.0f;
    c.maxPathFeed = 2.0f;
    c.pathAccel = 10.0f;
    c.maxang = 3.0f;
  }

  // instantMoves: trajectories and paths arrive the moment they start.
  void OpenMachine(bool instantMoves, const int32_t (&startCounts)[3] = {0, 0, 0}) {
    vekbus::SimConfig sim;
    sim.clock = vekbus::Clock::Virtual;
    sim.instantMoves = instantMoves;
    for (int i = 0; i < 3; ++i) sim.axis[i].startCounts = startCounts[i];
    PlaceHomeSwitches(session->config, sim);
    vekbus::SimConfigure(sim);
    ASSERT_EQ(VekInit("SIM", 115200), 3);
    opened_ = true;
    for (uint8_t addr = 1; addr <= 3; ++addr) {
      ASSERT_TRUE(VekDefineStatus(addr, 0xC9));
      ASSERT_TRUE(ServoStopMotor(addr, 5));  // servo on, holding
    }
    vekbus::SimSetTrace([this](const vekbus::Command& c) {
      if (std::strcmp(c.name, "ServoLoadTraj") != 0) return;
      std::string line = c.name;
      line += " " + std::to_string(c.addr);
      for (int i = 0; i < c.nargs; ++i) line += " " + std::to_string(c.args[i]);
      moves.push_back(line);
    });
  }

  void SetUp() override {
    ConfigureMachine(session->config);
    session->view = &view;
    session->run.motionState = 0;
  }
  void TearDown() override {
    vekbus::SimSetTrace({});
    if (opened_) VekShutdown();
  }

  std::vector<std::string> TakeMoves() { return std::exchange(moves, {}); }

  // Starts the path still collected when the program ran out, as the supervisor would.
  bool StartPendingPath() {
    if (!session->interp.pathPending) return false;
    InitPath();
    session->run.motionState = 1;
    session->interp.pathPending = 0;
    return true;
  }

  std::unique_ptr<Session> session = std::make_unique<Session>();
  RecordingView view;
  MessageLog log;
  std::vector<std::string> moves;  // ServoLoadTraj commands as sent

 private:
  bool opened_ = false;
};

#endif
