// Program run control: Start, Step, Stop Next, Reset, the manual line, Feed Hold, Resume,
// the two-click Abort and the override spinners. The handlers change the run state or run
// one block; the supervisor's next tick does the rest.
#include <cstdio>

#include "console/console.h"
#include "corvane/corvane.h"
#include "gcode/interpreter.h"
#include "vekbus/vekbus.h"

namespace {

constexpr uint8_t kJogStopMode = 0xB2;  // velocity mode; velocity 0 = decelerate to rest

}  // namespace

// The interpreter's target := where the machine is commanded to be (actual position plus
// position error), in program coordinates, so the next block starts from there.
void Console::ReadMachineIntoInterpreter() { CommandedProgramPoint(session_, session_.interp.target); }

// Path feed = override x programmed feed, in extended precision, handed on as a float.
void Console::ApplyOverriddenFeed() {
  const InterpreterState& interp = session_.interp;
  long double feed = static_cast<long double>(interp.feedOverride) * interp.feedPerSecond * 0.01L;
  ApplyFeedrate(session_, static_cast<float>(feed));
}

void Console::StartButtonClick() {
  if (!controls_.StartButton.enabled || !networkOpen()) return;
  ReadMachineIntoInterpreter();
  session_.run.programRunning = 1;
  DisableControls();
  controls_.OpenButton.enabled = false;
  changed_ = true;
  Publish();
}

void Console::StepButtonClick() {
  if (!controls_.StepButton.enabled || !networkOpen()) return;
  ProgramBuffer& program = session_.program;
  // A hold keeps the program where it is until Resume Motion, whichever button runs it.
  if (session_.run.motionState != kMotionIdle || session_.run.feedHoldState != 0) return;
  if (program.currentLine >= program.lineCount) {
    Message("At end of G-Code program.");
    return;
  }
  ReadMachineIntoInterpreter();
  int r = ExecuteProgramLine(session_, program.currentLine, 0);
  int mCode = session_.interp.mCode;
  // Advance before the M code, as the automatic run does, so a stepped M30 leaves the
  // current line at 0. A handed-back block (-1) runs again later, its M code with it.
  if (r == 0) ++program.currentLine;
  if (r < -1) session_.interp.ForgetMotionMode();
  if (r == -6) Message(session_.interp.refusal);  // a refused construct is named
  if (mCode >= 0 && r != -1) PerformMCodes(session_);
  if (r == 0 && program.currentLine < program.lineCount) ShowListing(session_, program.currentLine);
  Publish();
}

void Console::StopButtonClick() {
  session_.run.programRunning = 0;
  Publish();
}

void Console::ResetButtonClick() {
  if (!controls_.ResetButton.enabled) return;
  session_.program.currentLine = 0;
  session_.interp.ResetProgramModes();
  ShowListing(session_, 0);
  Publish();
}

void Console::ExecuteButtonClick() {
  if (!controls_.ExecuteButton.enabled || !networkOpen()) return;
  ReadMachineIntoInterpreter();
  int r = ExecuteBlock(session_, controls_.ImmediateEdit.text.c_str(), 0);
  // -1: G28's first leg, to the point it names; Execute again goes on home from there.
  if (r != 0 && r != -1) {
    session_.interp.ForgetMotionMode();
    Message(r == -6 ? session_.interp.refusal : "Syntax or data error");
    return;
  }
  DisableControls();
  int mCode = session_.interp.mCode;
  if (mCode >= 0 && r == 0) PerformMCodes(session_);
  Publish();
}

void Console::ImmediateEditEnter() {
  controls_.ImmediateEdit.firstClick = 1;
}

void Console::ImmediateEditClick() {
  ManualLineState& line = controls_.ImmediateEdit;
  if (line.firstClick != 1) return;
  line.selectStart = 0;
  line.selectLength = 100;
  ++line.selectRequests;
  controls_.ExecuteButton.isDefault = true;
  line.firstClick = 0;
  changed_ = true;
  Publish();
}

// Feed Hold's action, shared with Abort's first click.
void Console::HoldFeed() {
  RunState& run = session_.run;
  if (run.feedHoldState != 0) return;
  if (run.motionState == kMotionIdle && run.programRunning == 0) return;
  SetFeedrate(0.0f);
  if (run.motionState == kMotionPointMove) {
    if (networkOpen()) {
      for (int axis = 0; axis < kAxes; ++axis) {
        ServoLoadTraj(AxisOf(session_.config, axis).addr, kJogStopMode, 0, 0, 0, 0);
      }
    }
    run.feedHoldState = 2;
  } else {
    run.feedHoldState = 1;
  }
}

void Console::FeedholdButtonClick() {
  HoldFeed();
  Publish();
}

void Console::ResumeButtonClick() {
  RunState& run = session_.run;
  if (run.feedHoldState == 0) return;
  ApplyOverriddenFeed();
  if (run.feedHoldState == 2 && networkOpen()) {
    const float* target = session_.interp.lastRapidTarget;
    MoveRapid(session_, target[0], target[1], target[2]);
  }
  run.feedHoldState = 0;
  Publish();
}

void Console::AbortButtonClick() {
  RunState& run = session_.run;
  if (run.feedHoldState == 0) {
    HoldFeed();  // the hold is in place before the box lets ticks through
    Message("Click 'Abort' again to terminate motion");
    return;
  }
  NoteAbortedMotion();  // its block becomes the current line once the axes stand
  run.motionState = kMotionIdle;
  run.feedHoldState = 0;
  run.programRunning = 0;
  ApplyOverriddenFeed();
  Publish();
}

namespace {

// Moves an override spinner one step and its percentage by 10 with it; false when the
// spinner already stands at that end (the click changes nothing).
bool StepOverride(UpDownState& spinner, DisplayState& display, int& percent,
                  UpDownButton button) {
  int step = button == UpDownButton::Up ? 1 : -1;
  int next = spinner.position + step;
  if (next < spinner.min || next > spinner.max) return false;
  spinner.position = next;
  percent += 10 * step;
  std::snprintf(display.text, sizeof display.text, "%d%%", percent);
  return true;
}

}  // namespace

void Console::FeedrateUDClick(UpDownButton button) {
  if (!StepOverride(controls_.FeedrateUD, controls_.FeedrateEdit, session_.interp.feedOverride,
                    button)) {
    return;
  }
  changed_ = true;
  if (session_.run.feedHoldState == 0) ApplyOverriddenFeed();  // a hold applies it on Resume
  Publish();
}

void Console::RapidUDClick(UpDownButton button) {
  // The next point-to-point move uses it; a move in progress keeps its speed.
  if (!StepOverride(controls_.RapidUD, controls_.RapidEdit, session_.interp.rapidOverride,
                    button)) {
    return;
  }
  changed_ = true;
  Publish();
}
