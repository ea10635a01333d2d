// Everything the interpreter and the console logic share: the machine description, the
// program, the interpreter's record, the run state and the few control states that both
// reach. One Session per console; the windows only mirror it.
#ifndef GCODE_SESSION_H
#define GCODE_SESSION_H

#include <cstdint>

#include "config/machine_config.h"
#include "gcode/interpreter_state.h"
#include "gcode/interpreter_view.h"
#include "gcode/motion_blocks.h"
#include "gcode/program_buffer.h"

// What the axes are doing, as RunState::motionState holds it.
enum MotionState : int {
  kMotionServoOff = -1,
  kMotionIdle = 0,
  kMotionPathStreaming = 1,  // path points still being sent
  kMotionPathSent = 2,       // the whole path is in the controllers, still moving
  kMotionPointMove = 3,      // point-to-point move
  kMotionJogStopping = 5,    // stopping after a jog
  kMotionJogXPlus = 6,       // 6/7 jog X+/X-, 8/9 Y+/Y-, 10/11 Z+/Z-
};

// The console's run state.
struct RunState {
  int motionState = kMotionServoOff;  // a MotionState
  int programRunning = 0;   // the supervisor runs the program
  int feedHoldState = 0;    // 0 none, 1 path feed held, 2 point-to-point move held
  int homed = 0;            // homing completed; travel limits enforced
  int controlsEnabled = 0;  // the motion-control set is enabled
};

// Where the motion in progress was sent, in controller counts (X, Y, Z): the end of a
// point-to-point move, or the last point of a path. Set when a block starts the motion;
// the supervisor checks the axes against it when the motion ends.
struct MotionTarget {
  int known = 0;
  int32_t counts[3] = {0, 0, 0};
};

struct Session {
  MachineConfig config{};
  ToolLengthTable tools{};
  float origin[3] = {0, 0, 0};  // program origin: machine coordinates of program zero
  float homePosition[3] = {0, 0, 0};  // machine coordinates homing left the axes at (G28)
  InterpreterState interp;
  ProgramBuffer program;        // fixed areas, allocated once
  RunState run;
  MotionTarget motionTarget;
  MotionBlocks motionBlocks;    // the blocks the motion under way came from
  int contouringChecked = 0;    // the Contouring check box
  int pathTimerIntervalMs = 250;
  InterpreterView* view = nullptr;  // null: nothing is shown

  float ActiveToolLength() const { return tools.length[interp.toolOffset]; }
};

#endif
