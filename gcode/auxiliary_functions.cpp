// Auxiliary functions (M codes) and the messages of block errors. The machine drives no
// spindle and no tool changer: those are requests to the operator, and the run stops
// before the message shows, so no supervisor tick runs a block while it is open.
#include <cmath>
#include <cstdio>

#include "gcode/interpreter.h"
#include "vekbus/vekbus.h"

namespace {

void StopRunAndShow(Session& session, const char* message) {
  session.run.programRunning = 0;
  if (message) SimpleMsgBox(message);
}

int ChangeTool(Session& session) {
  InterpreterState& s = session.interp;
  session.run.programRunning = 0;
  if (s.toolWord < 1 || s.toolWord > 20) {
    SimpleMsgBox("Invalid tool number");
    return -3;
  }
  char message[40];
  std::snprintf(message, sizeof message, "Change tool to T%d", s.toolWord);
  SimpleMsgBox(message);
  s.toolNumber = s.toolWord - 1;
  s.toolDisplayChanged = 1;
  return 0;
}

void SetContouring(Session& session, int checked) {
  session.contouringChecked = checked;
  if (session.view) session.view->ContouringChanged(checked != 0);
}

// Supervisor ticks for pWord seconds, toward zero. A negative or unreadable time is no
// dwell; a time beyond the int range waits as long as the count can.
void SetDwell(Session& session) {
  int intervalMs = session.pathTimerIntervalMs > 0 ? session.pathTimerIntervalMs : 1;
  double ticks = std::trunc(session.interp.pWord * 1000.0 / intervalMs);
  if (!(ticks > 0.0)) ticks = 0.0;
  if (ticks > 2147483647.0) ticks = 2147483647.0;
  session.interp.dwellTicks = static_cast<int>(ticks);
}

}  // namespace

int PerformMCode(Session& session, int code) {
  switch (code) {
    case 0:
      StopRunAndShow(session, nullptr);
      return 0;
    case 3:
      StopRunAndShow(session, "Turn on spindle");
      return 0;
    case 5:
      StopRunAndShow(session, "Turn off spindle");
      return 0;
    case 6:
      return ChangeTool(session);
    case 21:
      SetContouring(session, 1);
      return 0;
    case 22:
      SetContouring(session, 0);
      return 0;
    case 30:
      session.run.programRunning = 0;
      session.program.currentLine = 0;
      session.interp.ForgetMotionMode();
      ShowListing(session, 0);
      return 0;
    case 95:
      SetDwell(session);
      return 0;
    default: {
      char message[48];
      std::snprintf(message, sizeof message, "Unrecognized M code: %d", code);
      StopRunAndShow(session, message);
      return 0;
    }
  }
}

void ReportInterpreterError(int code) {
  switch (code) {
    case -2:
      SimpleMsgBox("Too many segments in a continuous path");
      break;
    case -3:
      SimpleMsgBox("Invalid arc data");
      break;
    case -4:
      SimpleMsgBox("Syntax error");
      break;
    case -5:
      SimpleMsgBox("No feedrate specified");
      break;
    default:
      break;  // -1 and anything else: nothing to show
  }
}
