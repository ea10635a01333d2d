// What a dry run or a check found, in the terms the operator uses: the file's own line
// numbers, machine time in seconds, positions in the machine's length unit.
#ifndef TOOLS_TANDO_SIM_REPORT_H
#define TOOLS_TANDO_SIM_REPORT_H

#include <cstdio>
#include <string>
#include <vector>

#include "tools/tando_sim/block_path.h"

// Motion: a motion stopped short (a controller's watchdog stop, a path whose buffers ran
// dry, a move that ended away from its target).
enum class RunResult { Completed, Checked, Error, Limit, Servo, Motion, Comm, Timeout };

const char* RunResultName(RunResult result);  // "completed", "checked", "error", ...
// 0 completed or checked; kExitLostLine for a lost line ("comm"), in whatever phase it
// was lost; 1 for any other end.
int ExitStatusOf(RunResult result);
constexpr int kExitBadSetup = 2;  // the run never began: arguments, files, start-up, homing
constexpr int kExitLostLine = 3;  // the controllers stopped answering, before Start or after

struct ReportMessage {
  double timeSeconds;  // machine time since Start
  int line;            // file line, 1-based
  std::string text;    // exactly as shown to the operator
  int follows = 0;     // a check's refusal that follows from an earlier one (an arc that
                       // would have been valid from that refused line's end): its file
                       // line, the first of the chain; 0 for none
};

// A construct of the program that the console does not carry out, or reads otherwise than
// a common controller would.
struct ReportWarning {
  int line;           // file line, 1-based
  bool moves;         // it can change where the tool goes
  std::string text;   // the construct quoted, and what happens to it
};

struct RunReport {
  bool check = false;
  RunResult result = RunResult::Completed;
  int line = 1;                    // file line where the run ended or stopped
  std::vector<ReportMessage> messages;
  double timeSeconds = 0;          // machine time from Start until all motion ended
  long blocks = 0, paths = 0, segments = 0, rapids = 0;
  double extentMin[3] = {0, 0, 0}, extentMax[3] = {0, 0, 0};  // machine coordinates
  double finalMachine[3] = {0, 0, 0}, finalProgram[3] = {0, 0, 0};
  bool limitsChecked = true;       // false for a check: its moves jump to their ends
  bool limitsOk = true;
  long underruns = 0;              // path axes found stopped before their path's end
  std::vector<ReportWarning> warnings;
  const char* machineUnit = nullptr;  // "inch", "mm"; null when the machine file names none
  const char* programUnit = nullptr;  // what the program is read in: "inch", "mm", "inch and mm"
  bool hasPath = false;            // path was asked for
  ProgramPath path;                // each block's programmed move, program coordinates
};

// The summary for people, several lines.
std::string FormatSummary(const RunReport& report);
// The report as one JSON object, with a final newline.
std::string ReportToJson(const RunReport& report);
// The same, written to stream as it is made; false when it could not be written.
bool WriteReportJson(const RunReport& report, std::FILE* stream);
// A run that never began (bad arguments, a file that cannot be read, a failed start-up or
// homing) as one JSON object, with a final newline: {"reason": ..., "result": "error"},
// or "comm" when the controllers stopped answering.
std::string FailureToJson(const std::string& reason, bool comm);

#endif
