// Manual control: servo boxes, All ON / All OFF, jogging and its limit stop, origins, and
// what the handlers do before the controller network is open.
#include "tests/console/console_fixture.h"

namespace console_test {
namespace {

TracedCommand LastLoadTraj(const ConsoleTest& t) { return t.Commands("ServoLoadTraj").back(); }

TEST_F(ConsoleTest, JogSpeedFollowsTheTrackBarAndTheDirection) {
  // Z: scale 2000, 1 in/s. (P + 1) / 80 of the maximum velocity, in counts/tick x 65536.
  struct Row { int track; int velocity; };
  StartReady();
  for (Row row : {Row{0, 838}, Row{20, 17616}, Row{40, 34393}}) {
    console->SetJogTrackBarPosition(row.track);
    console->ZPlusButtonMouseDown();
    EXPECT_EQ(run().motionState, 10);
    EXPECT_EQ(LastLoadTraj(*this).args, (std::vector<int32_t>{0xB2, 0, row.velocity, 0, 0}));
    console->ZPlusButtonMouseUp();
    console->ZMinusButtonMouseDown();
    EXPECT_EQ(run().motionState, 11);
    EXPECT_EQ(LastLoadTraj(*this).args, (std::vector<int32_t>{0xF2, 0, row.velocity, 0, 0}));
    console->ZPlusButtonMouseUp();
    EXPECT_EQ(run().motionState, 5);
    EXPECT_EQ(LastLoadTraj(*this).args, (std::vector<int32_t>{0xB2, 0, 0, 0, 0}));
  }
}

TEST_F(ConsoleTest, NegativeScaleReversesTheJogModes) {
  ini["zscale:"] = "-2000.0";
  StartReady();
  console->ZPlusButtonMouseDown();
  EXPECT_EQ(LastLoadTraj(*this).args, (std::vector<int32_t>{0xF2, 0, 17616, 0, 0}));
  console->ZMinusButtonMouseDown();
  EXPECT_EQ(LastLoadTraj(*this).args, (std::vector<int32_t>{0xB2, 0, 17616, 0, 0}));
}

TEST_F(ConsoleTest, JogRunsWhileHeldAndStopsOnReleaseOrLostMouse) {
  StartReady();
  console->XPlusButtonMouseDown();
  for (int i = 0; i < 3; ++i) Tick();
  EXPECT_EQ(run().motionState, 6);
  double moved = Actual(1);
  EXPECT_GT(moved, 0.2);
  console->XPlusButtonMouseUp();
  EXPECT_EQ(run().motionState, 5);
  ASSERT_TRUE(TickUntil([&] { return run().motionState == 0; }, 10));
  double stopped = Actual(1);
  Tick();
  EXPECT_DOUBLE_EQ(Actual(1), stopped);

  // The held button loses the mouse (a box opens, the window loses the focus).
  console->YMinusButtonMouseDown();
  Tick();
  size_t sent = Commands("ServoLoadTraj").size();
  console->JogCaptureLost();
  EXPECT_EQ(run().motionState, 5);
  EXPECT_EQ(Commands("ServoLoadTraj").size(), sent + 1);
  EXPECT_EQ(LastLoadTraj(*this).addr, 2);
  ASSERT_TRUE(TickUntil([&] { return run().motionState == 0; }, 10));
  console->JogCaptureLost();  // no jog: nothing is sent
  EXPECT_EQ(Commands("ServoLoadTraj").size(), sent + 1);

  // A message box opened by the logic itself also stops a held jog first.
  console->ZPlusButtonMouseDown();
  console->AbortButtonClick();
  EXPECT_EQ(run().motionState, 5);
  EXPECT_EQ(LastLoadTraj(*this).args, (std::vector<int32_t>{0xB2, 0, 0, 0, 0}));
}

TEST_F(ConsoleTest, JogIsNotLimitedBeforeHoming) {
  StartReady();
  console->XMinusButtonMouseDown();  // xmin is -0.5
  for (int i = 0; i < 10; ++i) Tick();
  EXPECT_EQ(run().motionState, 7);
  EXPECT_LT(Actual(1), -1.0);
  console->XPlusButtonMouseUp();
}

TEST_F(ConsoleTest, JogStopsAtTheTravelLimitOnceHomed) {
  StartUp(Answer::Yes);  // ends at X 11.9, xmax 12
  ASSERT_EQ(run().homed, 1) << Messages();
  Tick();
  console->XPlusButtonMouseDown();
  ASSERT_TRUE(TickUntil([&] { return run().motionState == 5; }, 20));
  ASSERT_TRUE(TickUntil([&] { return run().motionState == 0; }, 20));
  EXPECT_GT(Actual(1), 12.0);
  EXPECT_LT(Actual(1), 12.3);
  EXPECT_EQ(messages.size(), 1u);  // a jog stops without a message

  // Beyond the limit: a further X+ is refused, the release still stops; X- runs.
  size_t sent = Commands("ServoLoadTraj").size();
  console->XPlusButtonMouseDown();
  EXPECT_EQ(run().motionState, 0);
  EXPECT_EQ(Commands("ServoLoadTraj").size(), sent);
  console->XPlusButtonMouseUp();
  EXPECT_EQ(run().motionState, 5);
  ASSERT_TRUE(TickUntil([&] { return run().motionState == 0; }, 10));
  console->XMinusButtonMouseDown();
  EXPECT_EQ(run().motionState, 7);
  for (int i = 0; i < 3; ++i) Tick();
  EXPECT_EQ(run().motionState, 7);  // going back in is never stopped
  console->XPlusButtonMouseUp();
}

// Each tick reads the positions once; the tick that reads the jogged axis beyond its limit
// is the one that stops it. ServoGetPos after a tick that sent nothing is what it read.
TEST_F(ConsoleTest, JogStopsOnTheFirstTickPastItsLimitOnEveryAxis) {
  StartUp(Answer::Yes);  // homed 0.1 inside the upper limits
  ASSERT_EQ(run().homed, 1) << Messages();
  Tick();
  struct Row {
    void (Console::*press)();
    void (Console::*release)();
    uint8_t addr;
    float max;
  };
  for (const Row& row : {Row{&Console::XPlusButtonMouseDown, &Console::XPlusButtonMouseUp, 1, 12.0f},
                         Row{&Console::YPlusButtonMouseDown, &Console::YPlusButtonMouseUp, 2, 9.0f},
                         Row{&Console::ZPlusButtonMouseDown, &Console::ZPlusButtonMouseUp, 3, 0.5f}}) {
    SCOPED_TRACE(static_cast<int>(row.addr));
    (console.get()->*row.press)();
    int jogState = run().motionState;
    bool stopped = false;
    for (int i = 0; i < 40 && !stopped; ++i) {
      console->PathTimerTimer();
      float read = static_cast<float>(ServoGetPos(row.addr) / 2000.0);
      stopped = run().motionState == 5;
      if (!stopped) {
        ASSERT_EQ(run().motionState, jogState);
        ASSERT_LE(read, row.max) << "a tick read the axis past its limit and let it run";
      }
      vekbus::SimAdvance(controls().PathTimer.intervalMs / 1000.0);
    }
    ASSERT_TRUE(stopped);
    EXPECT_EQ(LastLoadTraj(*this).addr, row.addr);
    EXPECT_EQ(LastLoadTraj(*this).args[2], 0);  // velocity 0: decelerate to rest
    ASSERT_TRUE(TickUntil([&] { return run().motionState == 0; }, 20));
    (console.get()->*row.release)();
    ASSERT_TRUE(TickUntil([&] { return run().motionState == 0; }, 20));
  }
  EXPECT_EQ(messages.size(), 1u);  // jogs stop without a message
}

TEST_F(ConsoleTest, ServoBoxesSwitchTheServos) {
  ini["xpadv:"] = "5";  // a phased axis is switched off with stop byte 3, others with 2
  StartUp(Answer::No);
  size_t before = Commands("ServoStopMotor").size();
  console->SetServoBoxChecked(AxisX, true);
  EXPECT_EQ(run().motionState, -1);  // Y and Z are still off
  EXPECT_EQ(controls().XPosEdit.colour, DisplayColour::Window);
  EXPECT_TRUE(Axis(1).aux & VEK_AUX_SERVO_ON);
  EXPECT_EQ(Commands("ServoClearBits").back().addr, 1);
  console->AllOnButtonClick();
  EXPECT_EQ(run().motionState, 0);
  size_t allOn = Commands("ServoStopMotor").size();
  EXPECT_EQ(allOn, before + 3);
  console->AllOnButtonClick();  // all already on: no command, still idle
  EXPECT_EQ(Commands("ServoStopMotor").size(), allOn);
  EXPECT_EQ(run().motionState, 0);

  console->AllOffButtonClick();
  std::vector<TracedCommand> stops = Commands("ServoStopMotor");
  ASSERT_EQ(stops.size(), allOn + 3);
  EXPECT_EQ(stops[allOn].args[0], 3);
  EXPECT_EQ(stops[allOn + 1].args[0], 2);
  EXPECT_EQ(stops[allOn + 2].args[0], 2);
  EXPECT_EQ(run().motionState, -1);
  EXPECT_EQ(controls().ZPosEdit.colour, DisplayColour::Silver);
  for (uint8_t addr : {1, 2, 3}) EXPECT_FALSE(Axis(addr).aux & VEK_AUX_SERVO_ON);
}

TEST_F(ConsoleTest, OriginIsTheCommandedPositionWhileTheServoHolds) {
  // Z stands where position / scale and the tool length subtracted from it round
  // differently from one rounding of the whole expression.
  sim.axis[2].startCounts = -31996;
  StartReady();
  // X stalls: its commanded position runs ahead of the actual one by 0.1 (200 counts).
  vekbus::SimSetBlocked(1, true);
  console->SetImmediateEditText("G00 X0.1");
  console->ExecuteButtonClick();
  for (int i = 0; i < 5; ++i) Tick();
  ASSERT_EQ(Axis(1).actual, 0);
  console->XOrgButtonClick();
  EXPECT_NEAR(console->session().origin[0], 0.1, 1e-6);
  vekbus::SimSetBlocked(1, false);

  // Servo off: the actual position.
  console->SetServoBoxChecked(AxisY, false);
  console->YOrgButtonClick();
  EXPECT_FLOAT_EQ(console->session().origin[1], static_cast<float>(Axis(2).actual / 2000.0));

  // Z less the active tool length (tool 2: 1.25).
  console->SetImmediateEditText("G43 H2");
  console->ExecuteButtonClick();
  console->ZOrgButtonClick();
  float stored = static_cast<float>(Axis(3).actual / 2000.0);  // the origin as first stored
  EXPECT_EQ(console->session().origin[2], static_cast<float>(stored - 1.25));
  Tick();  // program Z = machine Z - (origin Z + tool length)
  EXPECT_STREQ(controls().ZPosEdit.text, "  0.0000");
  EXPECT_STREQ(controls().ToolLenEdit.text, "1.2500");
}

TEST_F(ConsoleTest, SetAllMovesProgramZeroForMovesPathsAndDisplays) {
  StartReady();
  console->SetImmediateEditText("G00 X2 Y1");
  console->ExecuteButtonClick();
  ASSERT_TRUE(RunToEnd());
  Tick();
  console->SetOrgButtonClick();
  console->SetImmediateEditText("G00 X1 Y1");
  console->ExecuteButtonClick();
  ASSERT_TRUE(RunToEnd());
  EXPECT_NEAR(Actual(1), 3.0, 0.001);
  EXPECT_NEAR(Actual(2), 2.0, 0.001);
  EXPECT_STREQ(controls().XPosEdit.text, "  1.0000");
  console->SetProgramCoordinates(false);
  Tick();
  EXPECT_STREQ(controls().XPosEdit.text, "  3.0000");
  console->SetProgramCoordinates(true);

  // The planner has the same origin: a path to program zero ends where Set All was pressed.
  Tick();
  console->SetImmediateEditText("G01 X0 Y0 F60");
  console->ExecuteButtonClick();
  ASSERT_TRUE(RunToEnd());
  EXPECT_NEAR(Actual(1), 2.0, 0.001);
  EXPECT_NEAR(Actual(2), 1.0, 0.001);
  EXPECT_STREQ(controls().XPosEdit.text, "  0.0000");
}

TEST_F(ConsoleTest, HandlersBeforeTheNetworkIsOpenDoNothing) {
  WriteConfig();
  ConfigureSim();
  console = std::make_unique<Console>(&view, dir_.string());
  console->SetServoBoxChecked(AxisX, true);
  EXPECT_FALSE(controls().XOnCB.checked);
  console->AllOnButtonClick();
  EXPECT_EQ(run().motionState, -1);  // idle with every servo off would enable the jogs
  console->AllOffButtonClick();
  console->XOrgButtonClick();
  console->SetOrgButtonClick();
  console->StartButtonClick();
  console->StepButtonClick();
  console->ExecuteButtonClick();
  console->XPlusButtonMouseDown();
  console->XPlusButtonMouseUp();
  console->FeedholdButtonClick();
  console->PathTimerTimer();
  EXPECT_TRUE(trace.empty());
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(run().motionState, -1);
  EXPECT_EQ(run().programRunning, 0);
  for (float o : console->session().origin) EXPECT_EQ(o, 0.0f);

  // Start-up then proceeds as usual.
  console->OKButtonClick();
  view.answer = Answer::No;
  console->StartupTimerTimer();
  EXPECT_TRUE(controls().PathTimer.enabled);
  EXPECT_EQ(run().motionState, -1);
}

}  // namespace
}  // namespace console_test
