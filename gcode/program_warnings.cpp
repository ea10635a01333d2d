// Program warnings. Quick passes over the program's text tell which lines may deserve a
// warning (warning_prefilter.h); only those lines are walked in full, as the block parser
// walks them (upper-case word letters outside parentheses; lower-case letters and other
// characters skipped). When a warning must say what becomes of the line's coordinates (a rapid, a feed
// move, or the end point of the next move when no motion mode is in force), the block
// parser itself reads the lines up to there on a scratch record.
#include "gcode/program_warnings.h"

#include <cstring>
#include <functional>
#include <optional>

#include "config/number_text.h"
#include "gcode/interpreter.h"
#include "gcode/program_buffer.h"
#include "gcode/warning_prefilter.h"

namespace {

constexpr size_t kMaxQuote = 40;  // longer constructs are quoted up to here, then "..."

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool IsLower(char c) { return c >= 'a' && c <= 'z'; }
bool IsAlpha(char c) { return IsUpper(c) || IsLower(c); }

std::string Quote(const char* begin, const char* end) {
  std::string text(begin, end);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
  if (text.size() > kMaxQuote) text = text.substr(0, kMaxQuote) + "...";
  return "\"" + text + "\"";
}

// The number text after a word letter as written: blanks, a sign, digits and points. p is
// the character after the letter; p itself when no number follows.
const char* NumberTextEnd(const char* p, const char* end) {
  const char* q = p;
  while (q < end && (*q == ' ' || *q == '\t')) ++q;
  if (q < end && (*q == '+' || *q == '-')) ++q;
  const char* digits = q;
  while (q < end && (IsDigit(*q) || *q == '.')) ++q;
  return q == digits ? p : q;
}

// Letters whose word reads a number: without one the parser refuses the line.
bool ReadsNumber(char letter) { return letter != '\0' && std::strchr("FGHIJKMPRTXYZ", letter); }

// What the parser made of the line: its result, motion mode and coordinate words.
struct LineFacts {
  int result = 0;
  bool refused = false;  // the line stops a run
  int motionMode = -1;
  std::string coordinates;  // the X, Y, Z words as written, blank-separated
};

// Where the G-code word tables leave a code: nothing to say, or a warning.
struct GRule {
  bool warn = false;
  bool moves = true;
  bool coordinatesMatter = false;  // the block's X, Y, Z still make a move: say which
  std::string what;
};

LineFacts ParseFacts(InterpreterState& s, const char* text, bool withCoordinates);

// The lines of one program, in order, and what carries over from line to line.
class ProgramScan {
 public:
  // lineAt(k) is line k's zero-terminated text, numberAt(k) its number in the warnings.
  // The lines lie one after another in the text that ends at end, zeros between them.
  template <class LineAt, class NumberAt>
  void Run(int count, const char* end, LineAt lineAt, NumberAt numberAt, std::vector<ProgramWarning>& out);

  // What the parser makes of line k, after reading every line before it.
  template <class LineAt>
  LineFacts FactsOf(int k, LineAt lineAt) {
    for (; parsedLines_ < k; ++parsedLines_) ParseFacts(parse_, lineAt(parsedLines_), false);
    ++parsedLines_;
    return ParseFacts(parse_, lineAt(k), true);
  }

  bool lengthOffsetUsed = false;  // a G43 came before: G49 then matters

 private:
  InterpreterState parse_ = Loaded();  // scratch record for the block parser
  int parsedLines_ = 0;

  static InterpreterState Loaded() {
    InterpreterState s;
    s.feedPerSecond = 0.0f;  // a loaded program must give a feed before its first feed move
    return s;
  }
};

class LineWalk {
 public:
  LineWalk(const char* text, int line, ProgramScan& scan, const std::function<LineFacts()>& facts,
           std::vector<ProgramWarning>& out)
      : text_(text), end_(text + std::strlen(text)), line_(line), facts_(facts),
        lengthOffsetUsed_(scan.lengthOffsetUsed), out_(out) {}

  void Run();

 private:
  void Warn(bool moves, const std::string& quote, const std::string& what) {
    out_.push_back({line_, moves, quote + ": " + what});
  }
  const char* Word(const char* p);
  const char* GWord(const char* p);
  const char* OWord(const char* p);
  const char* LowerCaseRun(const char* p);
  const char* Parameter(const char* p);
  const char* Expression(const char* p);
  void Semicolon(const char* p);
  bool FollowsWordLetter(const char* p) const;
  std::string MoveOfCoordinates() const;
  GRule RuleOf(int code, const std::string& fraction);

  const char* text_;
  const char* end_;
  int line_;
  const std::function<LineFacts()>& facts_;  // asked only when a warning needs it
  bool& lengthOffsetUsed_;
  std::vector<ProgramWarning>& out_;
  bool afterSemicolon_ = false;
  bool moveTold_ = false;  // the coordinates' move was described by an earlier warning
  std::vector<std::string> lowerCase_;
};

void LineWalk::Run() {
  int depth = 0;  // parentheses, as the parser counts them: an unmatched ")" goes below 0
  const char* unmatchedClose = nullptr;
  bool hiddenWords = false;
  const char* p = text_;
  while (p < end_) {
    char c = *p;
    if (c == '(' || c == ')') {
      depth += c == '(' ? 1 : -1;
      if (depth < 0 && !unmatchedClose) unmatchedClose = p;
      ++p;
    } else if (depth != 0) {
      if (depth < 0 && IsUpper(c)) hiddenWords = true;
      ++p;
    } else if (c == '[') {
      p = Expression(p);
    } else if (c == '#') {
      p = Parameter(p);
    } else if (c == ';') {
      if (!afterSemicolon_) Semicolon(p);
      ++p;
    } else if (IsUpper(c)) {
      p = Word(p);
    } else if (c == 'o' && p + 1 < end_ && (IsDigit(p[1]) || p[1] == '<')) {
      p = OWord(p);
    } else if (IsLower(c)) {
      p = LowerCaseRun(p);
    } else {
      ++p;
    }
  }
  if (!lowerCase_.empty()) {
    std::string quotes;
    for (const std::string& q : lowerCase_) quotes += (quotes.empty() ? "" : ", ") + q;
    Warn(true, quotes, "skipped, lower-case letters are not read as words");
  }
  if (hiddenWords) {
    Warn(true, Quote(unmatchedClose, unmatchedClose + 1),
         "has no \"(\" before it, so the words after it are not read");
  }
}

const char* LineWalk::Word(const char* p) {
  const char letter = *p;
  const char* after = p + 1;
  int32_t integer = 0;
  float real = 0.0f;
  switch (letter) {
    case 'G':
      return GWord(p);
    case 'O':
      return OWord(p);
    case 'M': {
      const char* next = ReadInt(after, end_, integer);
      if (!next) return after;
      if (integer == 2) {
        Warn(false, Quote(p, next),
             "not the end of a program here: the run stops with \"Unrecognized M code: 2\" "
             "and Start goes on with the next line");
      }
      return next;
    }
    case 'H':
    case 'T': {
      const char* next = ReadInt(after, end_, integer);
      return next ? next : after;
    }
    case 'F': case 'I': case 'J': case 'K': case 'P': case 'R': case 'X': case 'Y': case 'Z': {
      const char* next = ReadReal(after, end_, real);  // takes in an exponent's "e" too
      return next ? next : after;
    }
    case 'A': case 'B': case 'C': case 'U': case 'V': case 'W': {
      const char* next = NumberTextEnd(after, end_);
      if (!afterSemicolon_) {
        Warn(false, Quote(p, next), std::string("skipped, there is no ") + letter + " axis");
      }
      return next;
    }
    default:
      return NumberTextEnd(after, end_);  // D, E, L, N, Q, S: skipped, harmless here
  }
}

const char* LineWalk::GWord(const char* p) {
  int32_t code = 0;
  const char* next = ReadInt(p + 1, end_, code);
  if (!next) return p + 1;  // no number: the line is refused, the check says so
  // The digits after a point are not read; they still tell G91.1 from G91.
  std::string fraction;
  if (next < end_ && *next == '.') {
    const char* q = next + 1;
    while (q < end_ && IsDigit(*q)) ++q;
    fraction.assign(next + 1, q);
    next = q;
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  }
  GRule rule = RuleOf(code, fraction);
  if (rule.warn) {
    std::string what = rule.what;
    if (rule.coordinatesMatter && !moveTold_) {
      std::string move = MoveOfCoordinates();
      if (!move.empty()) {
        what += "; " + move;
        moveTold_ = true;
      }
    }
    Warn(rule.moves, Quote(p, next), what);
  }
  return next;
}

GRule LineWalk::RuleOf(int code, const std::string& fraction) {
  auto warn = [](bool moves, std::string what, bool coordinatesMatter = false) {
    return GRule{true, moves, coordinatesMatter, std::move(what)};
  };
  const bool whole = fraction.empty();
  if (code == 43) lengthOffsetUsed_ = true;
  if ((code >= 0 && code <= 4) || (code >= 17 && code <= 19) || code == 43) {
    if (whole) return {};
    return warn(true, "read as G" + std::to_string(code) + ", the digits after the point are not read");
  }
  // Modes that change nothing on this machine: absolute moves, feed per minute, path
  // blending, exact stop (only tangent moves are joined), canned-cycle retract heights.
  if (whole && (code == 90 || code == 94 || code == 64 || code == 61 || code == 98 || code == 99)) return {};
  if (code == 61 && fraction == "1") return {};
  switch (code) {
    case 20:
    case 21:
      return warn(false, "no unit switch: coordinates are taken in the machine's unit");
    case 28:
    case 30:
      return warn(true, "ignored, there is no move to a home position", true);
    case 10:
      return warn(true, "ignored, no offsets or tool lengths are written", true);
    case 40:
      return warn(false, "ignored, cutter radius compensation is never on here");
    case 41:
    case 42:
      return warn(true, "ignored, no cutter radius compensation: the tool's centre follows the programmed path");
    case 49:
      return warn(lengthOffsetUsed_, "ignored, a tool length chosen by G43 stays in effect");
    case 53:
      return warn(true, "ignored, coordinates are program coordinates, not machine coordinates", true);
    case 80:
      return warn(false, "ignored, canned cycles are not carried out here");
    case 90:
      return warn(true, "ignored, I, J, K stay offsets from the arc's start point, not absolute centres");
    case 91:
      if (fraction == "1") return warn(false, "ignored, I, J, K are offsets from the arc's start point anyway");
      return warn(true, "ignored, there are no incremental moves: X, Y, Z are absolute program coordinates");
    case 92:
      return warn(true, "ignored, no coordinate offset is set", true);
    case 93:
    case 95:
      return warn(true, "ignored, F is always a feed in length units per minute");
    default:
      break;
  }
  if (code >= 54 && code <= 59) {
    return warn(true, "ignored, there are no work offsets: coordinates are taken from the origin set on the console");
  }
  if (code >= 73 && code <= 89) return warn(true, "ignored, canned cycles are not carried out", true);
  return warn(true, "not carried out here, ignored", true);
}

// What the line's X, Y, Z words do, for a code that is ignored around them.
std::string LineWalk::MoveOfCoordinates() const {
  LineFacts facts = facts_();
  if (facts.coordinates.empty() || facts.refused) return {};
  std::string quote = "\"" + facts.coordinates + "\"";
  switch (facts.motionMode) {
    case 0: return quote + " is a rapid move to those program coordinates";
    case 1: return quote + " is a feed move to those program coordinates";
    case 2:
    case 3: return quote + " is an arc to those program coordinates";
    default: return quote + " is kept as the end point of the next move, in program coordinates";
  }
}

// O words: "O1000" a program number (nothing happens), or with a keyword ("O100 sub",
// "o<name> call") a subprogram, loop or condition, which is not carried out.
const char* LineWalk::OWord(const char* p) {
  const char* q = p + 1;
  if (q < end_ && *q == '<') {
    while (q < end_ && *q != '>') ++q;
    if (q < end_) ++q;
  } else {
    q = NumberTextEnd(q, end_);
  }
  const char* keyword = q;
  while (keyword < end_ && (*keyword == ' ' || *keyword == '\t')) ++keyword;
  const char* keywordEnd = keyword;
  while (keywordEnd < end_ && IsAlpha(*keywordEnd)) ++keywordEnd;
  if (keywordEnd == keyword) {
    Warn(false, Quote(p, q), "skipped, a program number does nothing here");
    return q;
  }
  Warn(true, Quote(p, keywordEnd),
       "skipped, subprograms, loops and conditions are not carried out: every line runs once, in order");
  return keywordEnd;
}

// A run of lower-case text ("g1", "x-1.5y2"): none of it is read.
const char* LineWalk::LowerCaseRun(const char* p) {
  const char* q = p;
  while (q < end_ && (IsLower(*q) || IsDigit(*q) || *q == '.' || *q == '+' || *q == '-')) ++q;
  if (!afterSemicolon_) lowerCase_.push_back(Quote(p, q));
  return q;
}

// True when p stands where the number of the word before it is read (only blanks and a
// sign between): that word then has no number and the parser refuses the line.
bool LineWalk::FollowsWordLetter(const char* p) const {
  const char* q = p;
  if (q > text_ && (q[-1] == '+' || q[-1] == '-')) --q;
  while (q > text_ && IsBlank(q[-1])) --q;
  return q > text_ && ReadsNumber(q[-1]) && IsUpper(q[-1]);
}

// "#1", "#<name>": parameters are not read.
const char* LineWalk::Parameter(const char* p) {
  const char* q = p + 1;
  if (q < end_ && *q == '<') {
    while (q < end_ && *q != '>') ++q;
    if (q < end_) ++q;
  } else {
    while (q < end_ && (IsDigit(*q) || *q == '#')) ++q;
  }
  const bool refused = FollowsWordLetter(p);
  const char* from = refused ? p - 1 : p;
  while (refused && from > text_ && !IsUpper(*from)) --from;
  Warn(true, Quote(from, q),
       refused ? "parameters are not read here: the word has no number, so the line is refused (syntax error)"
               : "parameters are not read here, skipped");
  return q;
}

// "[...]": expressions are not evaluated. The words inside are not warned about one by one.
const char* LineWalk::Expression(const char* p) {
  const char* q = p;
  int depth = 0;
  do {
    if (*q == '[') ++depth;
    if (*q == ']') --depth;
    ++q;
  } while (q < end_ && depth > 0);
  const bool refused = FollowsWordLetter(p);
  const char* from = refused ? p - 1 : p;
  while (refused && from > text_ && !IsUpper(*from)) --from;
  Warn(true, Quote(from, q),
       refused ? "expressions are not evaluated here: the word has no number, so the line is refused (syntax error)"
               : "expressions are not evaluated here, skipped");
  return q;
}

// ";" starts no comment: the words after it are read. Lower-case text after it is what a
// comment would be anyway and is not warned about.
void LineWalk::Semicolon(const char* p) {
  afterSemicolon_ = true;
  int depth = 0;
  for (const char* q = p + 1; q < end_; ++q) {
    if (*q == '(') ++depth;
    if (*q == ')') --depth;
    if (depth == 0 && IsUpper(*q)) {
      Warn(true, Quote(p, end_), "not a comment here: the words after \";\" are read and carried out");
      return;
    }
  }
}

// The per-block reset as block execution does it, the parser, and then what execution
// would refuse that the words alone tell (no feed, an arc without centre or radius, a G43
// number out of range): a refused line, like M30, leaves no motion mode for the next. What
// the line's coordinates become; the coordinate words as written only when asked for.
LineFacts ParseFacts(InterpreterState& s, const char* text, bool withCoordinates) {
  if (s.motionMode != -1) s.modalMotionMode = s.motionMode;
  s.previousMotionMode = s.modalMotionMode;
  s.motionMode = -1;
  s.arcSpec = 0;
  s.feedWord = -1.0f;
  s.mCode = s.dwellCode = s.lengthOffsetCode = -1;
  LineFacts facts;
  facts.result = ParseBlock(s, text);
  facts.motionMode = s.motionMode;
  if (s.feedWord > 0.0f) s.feedPerSecond = s.feedWord;
  const bool feedMove = s.motionMode >= 1 && s.motionMode <= 3;
  facts.refused = facts.result < 0 || (s.lengthOffsetCode == 43 && (s.offsetWord < 1 || s.offsetWord > 20)) ||
                  (s.dwellCode == 4 && s.mCode != -1) || (feedMove && s.feedPerSecond == 0.0f) ||
                  (feedMove && s.motionMode != 1 && s.arcSpec == 0);
  if (facts.refused || s.mCode == 30) s.ForgetMotionMode();
  if (!withCoordinates) return facts;
  int depth = 0;
  const char* end = text + std::strlen(text);
  for (const char* p = text; p < end; ++p) {
    if (*p == '(') ++depth;
    if (*p == ')') --depth;
    if (depth != 0 || (*p != 'X' && *p != 'Y' && *p != 'Z')) continue;
    float value;
    const char* next = ReadReal(p + 1, end, value);
    if (!next) continue;
    if (!facts.coordinates.empty()) facts.coordinates += ' ';
    facts.coordinates += std::string(p, next);
    p = next - 1;
  }
  return facts;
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

template <class LineAt, class NumberAt>
void ProgramScan::Run(int count, const char* end, LineAt lineAt, NumberAt numberAt,
                      std::vector<ProgramWarning>& out) {
  for (int k = 0; k < count; ++k) {
    const char* place = NextPlaceThatMayWarn(lineAt(k), end);
    if (place == end) return;
    k = LineHolding(place, k, count, lineAt);
    const char* text = lineAt(k);
    if (!LineMayWarn(text)) continue;
    std::optional<LineFacts> known;  // each line is parsed once, in order
    std::function<LineFacts()> facts = [&] {
      if (!known) known = FactsOf(k, lineAt);
      return *known;
    };
    LineWalk(text, numberAt(k), *this, facts, out).Run();
  }
}

}  // namespace

std::vector<ProgramWarning> FindProgramWarnings(const ProgramBuffer& program) {
  std::vector<ProgramWarning> warnings;
  if (program.lineCount == 0) return warnings;
  const char* last = program.Line(program.lineCount - 1);
  ProgramScan().Run(
      program.lineCount, last + std::strlen(last), [&](int k) { return program.Line(k); },
      [](int k) { return k; }, warnings);
  return warnings;
}

std::vector<ProgramWarning> FindTextWarnings(std::string_view text) {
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
  std::vector<ProgramWarning> warnings;
  ProgramScan().Run(
      static_cast<int>(start.size()), blocks.data() + blocks.size(),
      [&](int k) { return blocks.c_str() + start[k]; }, [&](int k) { return number[k]; }, warnings);
  return warnings;
}
