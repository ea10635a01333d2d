// The report as one JSON object. Keys stand in alphabetical order, as the first reports
// had them, so that reports compare line by line.
#include <cmath>
#include <cstdio>

#include "tools/tando_sim/json_text.h"
#include "tools/tando_sim/report.h"

namespace {

void Key(std::string& out, const char* key) {
  out += '"';
  out += key;
  out += "\":";
}

void Point(std::string& out, const double p[3]) {
  out += '[';
  for (int axis = 0; axis < 3; ++axis) {
    if (axis) out += ',';
    AppendJsonNumber(out, p[axis]);
  }
  out += ']';
}

void Messages(std::string& out, const std::vector<ReportMessage>& messages) {
  out += '[';
  for (size_t i = 0; i < messages.size(); ++i) {
    const ReportMessage& m = messages[i];
    out += i ? ",{" : "{";
    if (m.follows > 0) {
      Key(out, "follows");
      AppendJsonInteger(out, m.follows);
      out += ',';
    }
    Key(out, "line");
    AppendJsonInteger(out, m.line);
    out += ',';
    Key(out, "text");
    AppendJsonString(out, m.text);
    out += ',';
    Key(out, "time_s");
    AppendJsonNumber(out, m.timeSeconds);
    out += '}';
  }
  out += ']';
}

void Warnings(std::string& out, const std::vector<ReportWarning>& warnings) {
  out += '[';
  for (size_t i = 0; i < warnings.size(); ++i) {
    const ReportWarning& w = warnings[i];
    out += i ? ",{" : "{";
    Key(out, "line");
    AppendJsonInteger(out, w.line);
    out += ',';
    Key(out, "moves");
    out += w.moves ? "true" : "false";
    out += ',';
    Key(out, "text");
    AppendJsonString(out, w.text);
    out += '}';
  }
  out += ']';
}

// Hands the text made so far to the stream, if there is one, once it has grown this long:
// a large program's path makes megabytes of text.
constexpr size_t kChunkBytes = 64 * 1024;

void FlushLargeText(std::string& out, std::FILE* stream) {
  if (stream && out.size() >= kChunkBytes) {
    std::fwrite(out.data(), 1, out.size(), stream);
    out.clear();
  }
}

// Each block's move as [line, rapid (0/1), x, y, z, x, y, z, ...] in program coordinates,
// to 1e-5 (the file's own precision is 1e-4): a float's 17 digits would triple the size of
// a large program's path.
void Path(std::string& out, const ProgramPath& path, std::FILE* stream) {
  out += '[';
  for (size_t k = 0; k < path.pieces.size(); ++k) {
    const PathPiece& piece = path.pieces[k];
    out += k ? ",[" : "[";
    AppendJsonInteger(out, piece.line);
    out += piece.rapid ? ",1" : ",0";
    const float* p = path.points.data() + 3 * piece.first;
    for (int i = 0; i < 3 * piece.count; ++i) {
      out += ',';
      AppendJsonHundredThousandths(out, std::round(double{p[i]} * 1e5));
    }
    out += ']';
    FlushLargeText(out, stream);
  }
  out += ']';
}

void Count(std::string& out, const char* key, long value) {
  Key(out, key);
  AppendJsonInteger(out, value);
  out += ',';
}

// The report into out; with a stream, the path's text goes to it as it grows.
void BuildJson(const RunReport& r, std::string& out, std::FILE* stream) {
  out += '{';
  Count(out, "blocks", r.blocks);
  Key(out, "extents");
  out += "{\"max\":";
  Point(out, r.extentMax);
  out += ",\"min\":";
  Point(out, r.extentMin);
  out += "},";
  Key(out, "final");
  out += "{\"machine\":";
  Point(out, r.finalMachine);
  out += ",\"program\":";
  Point(out, r.finalProgram);
  out += "},";
  // A check jumps to each move's end and never sees the way between: no verdict.
  Key(out, "limits_ok");
  out += !r.limitsChecked ? "null," : r.limitsOk ? "true," : "false,";
  Count(out, "line", r.line);
  Key(out, "messages");
  Messages(out, r.messages);
  out += ',';
  if (r.hasPath) {
    Key(out, "path");
    Path(out, r.path, stream);
    out += ',';
    Key(out, "path_reduced");
    out += r.path.reduced ? "true," : "false,";
  }
  Count(out, "paths", r.paths);
  Count(out, "rapids", r.rapids);
  Key(out, "result");
  AppendJsonString(out, RunResultName(r.result));
  out += ',';
  Count(out, "segments", r.segments);
  Key(out, "time_s");
  AppendJsonNumber(out, r.timeSeconds);
  out += ',';
  Count(out, "underruns", r.underruns);
  Key(out, "units");
  out += "{\"machine\":";
  if (r.machineUnit) AppendJsonString(out, r.machineUnit);
  else out += "null";
  out += ",\"program\":";
  if (r.programUnit) AppendJsonString(out, r.programUnit);
  else out += "null";
  out += "},";
  Key(out, "warnings");
  Warnings(out, r.warnings);
  out += "}\n";
}

}  // namespace

std::string ReportToJson(const RunReport& report) {
  std::string text;
  BuildJson(report, text, nullptr);
  return text;
}

std::string FailureToJson(const std::string& reason, bool comm) {
  std::string out = "{";
  Key(out, "reason");
  AppendJsonString(out, reason);
  out += ',';
  Key(out, "result");
  AppendJsonString(out, RunResultName(comm ? RunResult::Comm : RunResult::Error));
  out += "}\n";
  return out;
}

bool WriteReportJson(const RunReport& report, std::FILE* stream) {
  std::string text;
  text.reserve(2 * kChunkBytes);
  BuildJson(report, text, stream);
  std::fwrite(text.data(), 1, text.size(), stream);
  return std::fflush(stream) == 0 && !std::ferror(stream);
}
