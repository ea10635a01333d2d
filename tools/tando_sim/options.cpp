// Command line of tando-sim. Every value is checked here so that the run itself never
// meets a malformed number.
#include "tools/tando_sim/options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// A finite number that fills the whole text.
bool ParseNumber(const std::string& text, double& value) {
  // With no characters strtod converts nothing and leaves end at the start, which the whole-text
  // test below would take for a match; "1,,3" brings such an empty part here.
  if (text.empty()) return false;
  // strtod sets errno on a range error but does not clear it on success, so an older error would
  // otherwise refuse a good number.
  errno = 0;
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  // The end test refuses "12mm", where conversion stops at the m; errno refuses "1e999"; isfinite
  // refuses "inf" and "nan", which strtod accepts without an error. The value is written even when
  // the answer is false.
  return errno == 0 && end == text.c_str() + text.size() && std::isfinite(value);
}

// count numbers separated by commas.
bool ParseNumbers(const std::string& text, int count, double* values) {
  // Numbers go into values as they are read, so a failure at a later part leaves the earlier ones
  // overwritten.
  size_t start = 0;
  for (int i = 0; i < count; ++i) {
    size_t comma = text.find(',', start);
    bool last = i == count - 1;
    // Each part but the last must be followed by a comma, and the last must not be. For a count of
    // 3, "1,2" fails at the second part, where no comma is left, and "1,2,3,4" fails at the third,
    // where one still is.
    if (last != (comma == std::string::npos)) return false;
    std::string part = text.substr(start, last ? std::string::npos : comma - start);
    if (!ParseNumber(part, values[i])) return false;
    start = comma + 1;
  }
  return true;
}

// AT,SECONDS: two non-negative times.
bool ParseTimes(const std::string& text, double& at, double& seconds) {
  // Parsed into a local pair first, so that at and seconds change only when both numbers are good
  // and neither is negative.
  double v[2];
  if (!ParseNumbers(text, 2, v) || v[0] < 0 || v[1] < 0) return false;
  at = v[0];
  seconds = v[1];
  return true;
}

}  // namespace

const char* SimUsage() {
  return "usage: tando-sim [options] PROGRAM\n"
         "Runs a G-code program on the simulated machine, in virtual time, through the\n"
         "console's own logic, and reports how the run went.\n"
         "  --dir DIR          read tando.ini and tando.tll from DIR (default: .)\n"
         "  --no-home          answer No to homing and switch the servos on with All ON\n"
         "  --origin X,Y,Z     move to this machine position and press Set All first\n"
         "  --tool H           make tool length entry H (1..20) active with G43 first\n"
         "  --contouring       start with the Contouring box checked\n"
         "  --max-time SECONDS give up after this much machine time (default 86400)\n"
         "  --check            run every block at once, moves complete instantly\n"
         "  --json             print one JSON object instead of the summary\n"
         "  --path             add each block's programmed path to the JSON report\n"
         "  --plot FILE.png    draw the toolpath (top and front views)\n"
         "  --trace FILE.csv   write time and machine positions at every supervisor tick\n"
         "  --hold AT,SECONDS  press Feed Hold AT seconds after Start, Resume SECONDS later\n"
         "  --stall AT,SECONDS the console stalls AT seconds after Start: no supervisor\n"
         "                     tick for SECONDS (as a busy or stopped computer)\n"
         "  --operator-wait SECONDS  at each stop for the operator (M00, M01, M03 to M09),\n"
         "                     press Start again SECONDS after it is enabled (default at\n"
         "                     once); the console waits idle with the servos on"
         "  --port DEVICE      run on the controllers at this serial device (e.g. a link made\n"
         "                     by vekbus-emu), on the wall clock, instead of the simulated\n"
         "                     machine. ON A REAL MACHINE THIS MOVES THE MACHINE: the program\n"
         "                     runs as it would from Start, homing included.\n"
         "exit status: 0 completed or checked, 1 stopped or refused, 2 bad arguments or setup,\n"
         "3 the controllers stopped answering (in start-up, homing or the run)\n";
}

// Reads the arguments left to right into options, then checks the combinations, which can be
// judged only once all are known. False comes with the reason in error, and options may then be
// partly filled. A value option given twice keeps its last value.
bool ParseSimOptions(int argc, const char* const* argv, SimOptions& options, std::string& error) {
  options = SimOptions{};
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Takes the next argument as the value, whatever it looks like, and moves i past it so that
    // the loop does not read it again. That is how "--origin -5,0,0" works despite the leading
    // minus.
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) {
        error = arg + " needs a value";
        return false;
      }
      out = argv[++i];
      return true;
    };
    std::string text;
    if (arg == "--help" || arg == "-h") {
      options.help = true;
    } else if (arg == "--dir") {
      if (!value(options.dir)) return false;
    } else if (arg == "--no-home") {
      options.home = false;
    } else if (arg == "--origin") {
      if (!value(text)) return false;
      if (!ParseNumbers(text, 3, options.originMachine)) {
        error = "--origin wants three numbers X,Y,Z, not '" + text + "'";
        return false;
      }
      // Set only after all three numbers parsed, since a refused text may already have changed
      // some of the coordinates.
      options.hasOrigin = true;
    } else if (arg == "--tool") {
      double entry = 0;
      if (!value(text)) return false;
      // Read as a double so that the range and whole-number tests come before the cast to int:
      // "3.5" and "21" are refused, while "3.0" and "1e1" pass as 3 and 10.
      if (!ParseNumber(text, entry) || entry < 1 || entry > 20 || entry != std::floor(entry)) {
        error = "--tool wants a tool length entry 1 to 20, not '" + text + "'";
        return false;
      }
      options.toolOffset = static_cast<int>(entry);
    } else if (arg == "--path") {
      options.path = true;
    } else if (arg == "--max-time") {
      if (!value(text)) return false;
      if (!ParseNumber(text, options.maxTimeSeconds) || options.maxTimeSeconds <= 0) {
        error = "--max-time wants a positive number of seconds, not '" + text + "'";
        return false;
      }
    } else if (arg == "--json") {
      options.json = true;
    } else if (arg == "--plot") {
      if (!value(options.plotPath)) return false;
    } else if (arg == "--trace") {
      if (!value(options.tracePath)) return false;
    } else if (arg == "--hold" || arg == "--stall") {
      if (!value(text)) return false;
      const bool hold = arg == "--hold";
      // Both options take the same AT,SECONDS form; hold picks which pair of fields is filled and
      // arg names the right one in the message.
      if (!ParseTimes(text, hold ? options.holdAt : options.stallAt,
                      hold ? options.holdSeconds : options.stallSeconds)) {
        error = arg + " wants two times AT,SECONDS, not '" + text + "'";
        return false;
      }
    } else if (arg == "--operator-wait") {
      if (!value(text)) return false;
      if (!ParseNumber(text, options.operatorWaitSeconds) || options.operatorWaitSeconds < 0) {
        error = "--operator-wait wants a number of seconds, not '" + text + "'";
        return false;
      }
    } else if (arg == "--contouring") {
      options.contouring = true;
    } else if (arg == "--check") {
      options.check = true;
    } else if (arg == "--port") {
      if (!value(options.port)) return false;
      if (options.port.empty() || options.port.size() > 255) {
        error = "--port wants a device path of 1 to 255 characters";
        return false;
      }
    } else if (arg.size() > 1 && arg[0] == '-') {
      // Comes after every known option, so a misspelt one is reported instead of being taken for
      // the program. A lone "-" is too short for this test and counts as a program name.
      error = "unknown option " + arg;
      return false;
    } else if (options.program.empty()) {
      // The program may stand before, between or after the options; a second bare argument is an
      // error.
      options.program = arg;
    } else {
      error = "one program only: '" + options.program + "' and '" + arg + "'";
      return false;
    }
  }
  // Help needs no program and skips the combination checks, but a bad argument anywhere on the
  // line has already failed in the loop, even beside --help.
  if (options.help) return true;
  if (options.program.empty()) {
    error = "no G-code program given";
    return false;
  }
  if (options.path && !options.json) {
    error = "--path adds to the JSON report; give --json as well";
    return false;
  }
  if (options.check && !options.port.empty()) {
    error = "--check runs on the simulated machine only; --port runs the program in time";
    return false;
  }
  // A time of 0 is a real request, to act right at Start, so the hold and stall tests use >= 0. An
  // operator wait of 0 is the same as pressing at once, so only a longer one conflicts with a
  // check.
  if (options.check && (!options.plotPath.empty() || !options.tracePath.empty() ||
                        options.holdAt >= 0 || options.stallAt >= 0 || options.operatorWaitSeconds > 0)) {
    error = "--plot, --trace, --hold, --stall and --operator-wait need a run in time; --check takes none";
    return false;
  }
  return true;
}
