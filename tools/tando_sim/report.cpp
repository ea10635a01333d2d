// Result names, exit status and the summary for people.
#include "tools/tando_sim/report.h"

#include <cstdio>

// Turns a RunReport into the plain-text summary, and a RunResult into its printed name and the
// process exit status. FormatSummary builds a single string from top to bottom: Append adds the
// short formatted pieces, while message and warning texts of unknown length go straight onto the
// string. The JSON report takes its "result" value from the same names, so a changed name shows in
// both outputs.
const char* RunResultName(RunResult result) {
  switch (result) {
    case RunResult::Completed: return "completed";
    case RunResult::Checked: return "checked";
    case RunResult::Error: return "error";
    case RunResult::Limit: return "limit";
    case RunResult::Servo: return "servo";
    case RunResult::Motion: return "motion";
    case RunResult::Comm: return "comm";
    case RunResult::Timeout: return "timeout";
  }
  // Reached only by a value outside the enumerators; with no default case, a compiler can warn
  // when a new result lacks a name.
  return "error";
}

int ExitStatusOf(RunResult result) {
  if (result == RunResult::Comm) return kExitLostLine;
  return result == RunResult::Completed || result == RunResult::Checked ? 0 : 1;
}

namespace {

// Each call adds at most 255 characters; snprintf cuts off the rest without notice.
void Append(std::string& out, const char* format, auto... values) {
  char text[256];
  std::snprintf(text, sizeof text, format, values...);
  out += text;
}

// 3725.5 s -> "1:02:05.5"
std::string Clock(double seconds) {
  // Rounding once, to whole tenths, lets the carry reach every field: 59.96 s becomes 600 tenths
  // and prints 0:01:00.0, not 0:00:60.0.
  long tenths = static_cast<long>(seconds * 10 + 0.5);
  char text[48];
  std::snprintf(text, sizeof text, "%ld:%02ld:%02ld.%ld", tenths / 36000, tenths / 600 % 60,
                tenths / 10 % 60, tenths % 10);
  return text;
}

void AppendPoint(std::string& out, const char* label, const double p[3]) {
  Append(out, "%-11sX %.4f  Y %.4f  Z %.4f\n", label, p[0], p[1], p[2]);
}

void AppendWarnings(std::string& out, const std::vector<ReportWarning>& warnings) {
  if (warnings.empty()) return;
  // A bool adds 0 or 1, so the sum counts the warnings that can alter the motion.
  long moving = 0;
  for (const ReportWarning& w : warnings) moving += w.moves;
  Append(out, "warnings:  %zu (%ld can change where the tool goes)\n", warnings.size(), moving);
  for (const ReportWarning& w : warnings) {
    Append(out, "  line %d: ", w.line);
    out += w.text;
    out += '\n';
  }
}

}  // namespace

std::string FormatSummary(const RunReport& report) {
  std::string out;
  Append(out, "result:    %s at line %d\n", RunResultName(report.result), report.line);
  if (!report.check) {
    Append(out, "time:      %.3f s (%s)\n", report.timeSeconds, Clock(report.timeSeconds).c_str());
  }
  Append(out, "blocks:    %ld  paths: %ld  segments: %ld  rapids: %ld\n", report.blocks,
         report.paths, report.segments, report.rapids);
  for (int axis = 0; axis < 3; ++axis) {
    // The empty label is still padded to 11 columns, which keeps Y and Z aligned under X.
    Append(out, "%-11s%c %.4f .. %.4f\n", axis == 0 ? "extents:" : "", "XYZ"[axis],
           report.extentMin[axis], report.extentMax[axis]);
  }
  if (report.machineUnit) {
    Append(out, "units:     %s (the machine's); the program is read in %s\n", report.machineUnit,
           report.programUnit ? report.programUnit : report.machineUnit);
  } else {
    out += "units:     the machine's (its file names none): G20 and G21 convert nothing\n";
  }
  AppendPoint(out, "final:", report.finalMachine);
  AppendPoint(out, "program:", report.finalProgram);
  if (!report.limitsChecked) {
    out += "limits:    not checked (a check jumps to each move's end; run without --check)\n";
  } else {
    Append(out, "limits:    %s\n", report.limitsOk ? "inside" : "OUTSIDE the travel limits");
  }
  if (!report.check) Append(out, "underruns: %ld\n", report.underruns);
  if (!report.messages.empty()) out += "messages:\n";
  for (const ReportMessage& m : report.messages) {
    const size_t lineStart = out.size();
    if (report.check) {
      Append(out, "  line %d: ", m.line);
    } else {
      Append(out, "  %10.3f s  line %d: ", m.timeSeconds, m.line);
    }
    // The requests of one block come in one message, one a line: each under the first.
    const std::string indent(out.size() - lineStart, ' ');
    for (char c : m.text) {
      out += c;
      if (c == '\n') out += indent;
    }
    if (m.follows > 0) Append(out, " (follows line %d)", m.follows);
    out += '\n';
  }
  AppendWarnings(out, report.warnings);
  return out;
}
