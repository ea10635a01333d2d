// Auxiliary functions (M codes) and the messages of block errors. The machine drives no
// spindle, coolant or tool changer: those are requests to the operator, all of one block
// in one message, and the run stops before the message shows, so no supervisor tick runs
// a block while it is open.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "gcode/interpreter.h"
#include "vekbus/vekbus.h"

namespace {

// The operator's requests of one block, one a line, shown together once the run is stopped.
class Requests {
 public:
  void Add(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    if (used_ >= sizeof text_ - 1) return;
    if (used_ > 0) text_[used_++] = '\n';
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(text_ + used_, sizeof text_ - used_, format, args);
    va_end(args);
    if (n > 0) used_ = std::min(sizeof text_ - 1, used_ + static_cast<size_t>(n));
  }
  bool empty() const { return used_ == 0; }
  const char* text() const { return text_; }

 private:
  char text_[1024] = {};
  size_t used_ = 0;
};

void StopRunAndShow(Session& session, const char* message) {
  session.run.programRunning = 0;
  if (message) SimpleMsgBox(message);
}

// M06: the tool of the last T word; false for a tool number outside 1 to 20.
bool ChangeTool(Session& session, Requests& requests) {
  InterpreterState& s = session.interp;
  if (s.toolWord < 1 || s.toolWord > 20) return false;
  requests.Add("Change tool to T%d", s.toolWord);
  s.toolNumber = s.toolWord - 1;
  s.toolDisplayChanged = 1;
  return true;
}

// M03, M04: the spindle speed of the last S word, when one was given.
void SpindleOn(const InterpreterState& s, const char* direction, Requests& requests) {
  if (s.spindleSpeedGiven) {
    requests.Add("Turn on spindle%s at %g rpm", direction, static_cast<double>(s.spindleSpeed));
  } else {
    requests.Add("Turn on spindle%s", direction);
  }
}

void SetContouring(Session& session, int checked) {
  session.contouringChecked = checked;
  if (session.view) session.view->ContouringChanged(checked != 0);
}

// Supervisor ticks for pWord seconds.
void SetDwell(Session& session) { session.interp.dwellTicks = DwellTicksOf(session, session.interp.pWord); }

// The program's end: the listing back at its first line, the program's modes as at its start.
void EndProgram(Session& session) {
  session.run.programRunning = 0;
  session.program.currentLine = 0;
  session.interp.ResetProgramModes();
  ShowListing(session, 0);
}

// Where a code comes in a block's order: tool change, spindle, coolant, the others (which
// stop the run when unrecognized), then stop or end.
int StageOf(int code) {
  switch (code) {
    case 6: return 0;
    case 3: case 4: case 5: return 1;
    case 7: case 8: case 9: return 2;
    case 0: case 1: case 2: case 30: return 4;
    default: return 3;
  }
}

int Perform(Session& session, const int* codes, int count) {
  Requests requests;
  bool stop = false, end = false;
  for (int stage = 0; stage <= 4; ++stage) {
    for (int i = 0; i < count; ++i) {
      const int code = codes[i];
      if (StageOf(code) != stage) continue;
      switch (code) {
        case 6:
          if (!ChangeTool(session, requests)) {
            StopRunAndShow(session, "Invalid tool number");
            return -3;
          }
          break;
        case 3: SpindleOn(session.interp, "", requests); break;
        case 4: SpindleOn(session.interp, " counter-clockwise", requests); break;
        case 5: requests.Add("Turn off spindle"); break;
        case 7: requests.Add("Turn on mist coolant"); break;
        case 8: requests.Add("Turn on flood coolant"); break;
        case 9: requests.Add("Turn off coolant"); break;
        case 21: SetContouring(session, 1); break;
        case 22: SetContouring(session, 0); break;
        case 95: SetDwell(session); break;
        case 0: case 1: stop = true; break;  // M1: the optional stop, switched on
        case 2: case 30: end = true; break;
        default: requests.Add("Unrecognized M code: %d", code); break;
      }
    }
  }
  // The run's state is settled before the message shows: no tick runs a block meanwhile.
  if (end) EndProgram(session);
  if (stop || !requests.empty()) session.run.programRunning = 0;
  if (!requests.empty()) SimpleMsgBox(requests.text());
  return 0;
}

}  // namespace

// A negative or unreadable time is no dwell; a time beyond the int range waits as long as
// the count can.
int DwellTicksOf(const Session& session, double seconds) {
  int intervalMs = session.pathTimerIntervalMs > 0 ? session.pathTimerIntervalMs : 1;
  double ticks = std::trunc(seconds * 1000.0 / intervalMs);
  if (!(ticks > 0.0)) ticks = 0.0;
  if (ticks > 2147483647.0) ticks = 2147483647.0;
  return static_cast<int>(ticks);
}

int PerformMCode(Session& session, int code) { return Perform(session, &code, 1); }

int PerformMCodes(Session& session) {
  const InterpreterState& s = session.interp;
  return Perform(session, s.mWords, s.mWordCount);
}

bool EndsProgram(const InterpreterState& s) {
  for (int i = 0; i < s.mWordCount; ++i) {
    if (s.mWords[i] == 2 || s.mWords[i] == 30) return true;
  }
  return false;
}

void ReportInterpreterError(const Session& session, int code) {
  if (code == -6) {
    SimpleMsgBox(session.interp.refusal);
  } else {
    ReportInterpreterError(code);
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
