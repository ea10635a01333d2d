// Program warnings. Quick passes over the program's text tell which lines may deserve a
// warning (warning_prefilter.h); only those lines are walked in full, as the block parser
// walks them: word letters of either case outside parentheses, up to a ";".
#include "gcode/program_warnings.h"

#include <cstring>

#include "config/number_text.h"
#include "gcode/program_buffer.h"
#include "gcode/warning_prefilter.h"

namespace {

constexpr size_t kMaxQuote = 40;  // longer constructs are quoted up to here, then "..."

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

std::string Quote(const char* begin, const char* end) {
  std::string text(begin, end);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
  if (text.size() > kMaxQuote) text = text.substr(0, kMaxQuote) + "...";
  return "\"" + text + "\"";
}

// What carries over from line to line.
struct ScanState {
  LengthUnit machineUnit = kUnitUnnamed;
  ProgramUnits units;
  bool lengthOffsetUsed = false;  // a G43 came before: G49 then matters
};

class LineWalk {
 public:
  LineWalk(const char* text, int line, ScanState& scan, std::vector<ProgramWarning>& out)
      : text_(text), end_(text + std::strlen(text)), line_(line), scan_(scan), out_(out) {}

  void Run();

 private:
  void Warn(bool moves, const std::string& quote, const std::string& what) {
    out_.push_back({line_, moves, quote + ": " + what});
  }
  const char* GWord(const char* p);

  const char* text_;
  const char* end_;
  int line_;
  ScanState& scan_;
  std::vector<ProgramWarning>& out_;
};

void LineWalk::Run() {
  int depth = 0;  // parentheses, as the parser counts them: an unmatched ")" goes below 0
  const char* unmatchedClose = nullptr;
  bool hiddenWords = false;
  for (const char* p = text_; p < end_;) {
    char c = *p;
    if (c == '(' || c == ')') {
      depth += c == '(' ? 1 : -1;
      if (depth < 0 && !unmatchedClose) unmatchedClose = p;
      ++p;
    } else if (depth < 0 && c == ';') {
      break;  // what follows is a comment to any reader
    } else if (depth != 0) {
      if (depth < 0 && IsLetter(c)) hiddenWords = true;
      ++p;
    } else if (c == ';') {
      break;  // a comment to the end of the line
    } else if (c == 'G' || c == 'g') {
      p = GWord(p);
    } else {
      ++p;
    }
  }
  if (hiddenWords) {
    Warn(true, Quote(unmatchedClose, unmatchedClose + 1),
         "has no \"(\" before it, so the words after it are not read");
  }
}

const char* LineWalk::GWord(const char* p) {
  int32_t code = 0;
  const char* next = ReadInt(p + 1, end_, code);
  if (!next) return p + 1;  // no number: the line is refused, the check says so
  bool whole = true;  // G20.0 is G20; G20.5 is another code, which is refused
  if (next < end_ && *next == '.') {
    for (++next; next < end_ && IsDigit(*next); ++next) {
      if (*next != '0') whole = false;
    }
  }
  if (!whole) return next;
  if (code == 20 || code == 21) {
    (code == 20 ? scan_.units.inch : scan_.units.mm) = true;
    if (scan_.machineUnit == kUnitUnnamed) {
      Warn(false, Quote(p, next),
           "no unit switch: coordinates are taken in the machine's unit (its file names none)");
    }
  } else if (code == 43) {
    scan_.lengthOffsetUsed = true;
  } else if (code == 49 && scan_.lengthOffsetUsed) {
    Warn(true, Quote(p, next), "ignored, a tool length chosen by G43 stays in effect");
  }
  return next;
}

// The last line from `from` on that starts at or before place (line `from` does).
template <class LineAt>
int LineHolding(const char* place, int from, int count, LineAt lineAt) {
  int low = from, high = count;
  while (high - low > 1) {
    int middle = low + (high - low) / 2;
    if (lineAt(middle) <= place) low = middle;
    else high = middle;
  }
  return low;
}

// lineAt(k) is line k's zero-terminated text, numberAt(k) its number in the warnings.
// The lines lie one after another in the text that ends at end, zeros between them.
template <class LineAt, class NumberAt>
std::vector<ProgramWarning> Scan(int count, const char* end, LineAt lineAt, NumberAt numberAt,
                                 LengthUnit machineUnit, ProgramUnits* units) {
  std::vector<ProgramWarning> out;
  ScanState scan;
  scan.machineUnit = machineUnit;
  for (int k = 0; k < count; ++k) {
    const char* place = NextPlaceThatMayWarn(lineAt(k), end);
    if (place == end) break;
    k = LineHolding(place, k, count, lineAt);
    const char* text = lineAt(k);
    if (LineMayWarn(text)) LineWalk(text, numberAt(k), scan, out).Run();
  }
  if (count > 0 && machineUnit != kUnitUnnamed && !scan.units.inch && !scan.units.mm) {
    std::string what = std::string("no G20 or G21: the program is read in ") +
                       (machineUnit == kUnitInch ? "inches" : "millimetres") + ", the machine's unit";
    out.insert(out.begin(), ProgramWarning{numberAt(0), false, what});
  }
  if (units) *units = scan.units;
  return out;
}

}  // namespace

const char* UnitName(LengthUnit unit) {
  switch (unit) {
    case kUnitInch: return "inch";
    case kUnitMm: return "mm";
    default: return nullptr;
  }
}

const char* ProgramUnitName(LengthUnit machineUnit, ProgramUnits units) {
  if (machineUnit == kUnitUnnamed) return nullptr;
  if (units.inch && units.mm) return "inch and mm";
  if (units.inch) return "inch";
  if (units.mm) return "mm";
  return UnitName(machineUnit);
}

std::vector<ProgramWarning> FindProgramWarnings(const ProgramBuffer& program, LengthUnit machineUnit,
                                                ProgramUnits* units) {
  if (program.lineCount == 0) {
    if (units) *units = {};
    return {};
  }
  const char* last = program.Line(program.lineCount - 1);
  return Scan(
      program.lineCount, last + std::strlen(last), [&](int k) { return program.Line(k); },
      [](int k) { return k; }, machineUnit, units);
}

std::vector<ProgramWarning> FindTextWarnings(std::string_view text, LengthUnit machineUnit, ProgramUnits* units) {
  // A copy with zeros for line ends, as the loader makes it: a zero byte of the file ends
  // a block as well, but no line of the file.
  std::string blocks(text);
  std::vector<int32_t> start, number;
  int32_t line = 1;
  for (size_t i = 0; i <= blocks.size(); ++i) {
    char c = i < blocks.size() ? blocks[i] : '\0';
    bool lineEnd = c == '\n' || (c == '\r' && !(i + 1 < blocks.size() && blocks[i + 1] == '\n'));
    if (c == '\r' || c == '\n') blocks[i] = '\0';
    if (c != '\0' && c != '\r' && c != '\n' && (i == 0 || blocks[i - 1] == '\0')) {
      start.push_back(static_cast<int32_t>(i));
      number.push_back(line);
    }
    if (lineEnd) ++line;
  }
  return Scan(
      static_cast<int>(start.size()), blocks.data() + blocks.size(),
      [&](int k) { return blocks.c_str() + start[k]; }, [&](int k) { return number[k]; }, machineUnit,
      units);
}
