// Command line of vekbus-emu; every number checked here.
#include "tools/vekbus_emu/emu_options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace {

// Turns the command line into an EmuOptions, refusing malformed or out-of-range values before
// anything is opened. ParseEmuOptions walks the arguments once, left to right; two local lambdas
// fetch an option's value and check its range, with Number doing the strict text conversion and
// ParseCodeCount splitting the one compound value. Rules that involve several options are checked
// after the walk, so the order of arguments does not matter to them. A failure ends parsing at
// once with false and a message in error.
bool Number(const std::string& text, double& value) {
  if (text.empty()) return false;
  // strtod sets errno on a range error but does not clear it on success, so an old value would
  // make a good number fail.
  errno = 0;
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  // The end check refuses trailing text, so "5ms" fails although strtod reads 5; isfinite refuses
  // "inf" and "nan", which strtod accepts.
  return errno == 0 && end == text.c_str() + text.size() && std::isfinite(value);
}

// CODE or CODE:N, a command code and a count from 1.
bool ParseCodeCount(const std::string& text, int& code, long& count) {
  // Without a colon, find gives npos and the substr below takes the whole text: "5" gives code 5,
  // count 1, while "5:3" gives code 5, count 3.
  const size_t colon = text.find(':');
  double c = 0, n = 1;
  // The range is tested before the cast, since converting a double that does not fit an int is
  // undefined. The comparison with the cast value refuses fractions such as 2.5.
  if (!Number(text.substr(0, colon), c) || c < 1 || c > 14 || c != static_cast<int>(c)) return false;
  // "5:" fails here, because Number refuses the empty text after the colon.
  if (colon != std::string::npos && (!Number(text.substr(colon + 1), n) || n < 1 || n > 1e12 || n != static_cast<long>(n))) {
    return false;
  }
  // Written only once both parts have passed, so a refused text leaves the caller's code and count
  // as they were.
  code = static_cast<int>(c);
  count = static_cast<long>(n);
  return true;
}

}  // namespace

// One string literal joined from its lines, so the caller frees nothing. The defaults and ranges
// are spelled out by hand and must be kept in step with EmuOptions, the parser's limits and the
// emulator's default rate.
const char* EmuUsage() {
  return "usage: vekbus-emu (--link PATH | --device PATH) [options]\n"
         "       vekbus-emu --setup-device PATH --ini FILE\n"
         "Serves simulated servo controllers on a serial line, speaking the controller\n"
         "protocol, on the wall clock, until SIGTERM.\n"
         "  --link PATH        make a pseudo-terminal and a symbolic link PATH to it\n"
         "  --device PATH      serve on an existing serial device instead\n"
         "  --ini FILE         controllers at the addresses of this machine file, home\n"
         "                     switches on each axis's positive side (default: 1, 2, 3)\n"
         "  --setup-device PATH  instead of serving: place the home switches of the\n"
         "                     simulated controllers at PATH (a firmware image in an\n"
         "                     emulator) as for the machine file of --ini, then end\n"
         "  --drop P           lose each frame, either way, with probability P\n"
         "  --corrupt P        alter one byte of each frame, either way, with probability P\n"
         "  --noise P          send a burst of random bytes before a reply with probability P\n"
         "  --seed N           seed of the fault choices (default 1)\n"
         "  --delay-ms N       wait N ms more before each reply\n"
         "  --baud N           the line's rate (default 115200); a pseudo-terminal then\n"
         "                     takes the wire's time: 10 bits a byte, one way at a time,\n"
         "                     each reply after the turnaround\n"
         "  --turnaround-ms T  with --baud: from a request's last byte to its reply\n"
         "                     (default 2, the most a controller may take)\n"
         "  --faults-from CODE[:N]  start the faults' clock at the Nth request (default the\n"
         "                     first) with command code CODE (1 to 14, as in the trace)\n"
         "                     instead of the first frame; says \"faults from T\" then, T\n"
         "                     the system's monotonic clock in seconds\n"
         "  --loss-after S     --drop, --corrupt and --noise only from S seconds on the\n"
         "                     faults' clock (default: always)\n"
         "  --unplug-after S   vanish S seconds on the faults' clock\n"
         "  --kill-after S     die of SIGKILL S seconds on the faults' clock, as if killed\n"
         "  --stop-after S     stop with SIGSTOP S seconds on the faults' clock, as if\n"
         "                     stopped (hanging controllers); SIGCONT continues it, the\n"
         "                     machine catching up; says \"stopped T\" first\n"
         "  --silent-after S   hear nothing from S seconds on the faults' clock on (the\n"
         "                     line stays open, the controllers run on): a cut wire\n"
         "  --silent-after-frames N  the same after N frames\n"
         "  --lose-starts N    lose the first N group path starts (ServoStartPathMode to\n"
         "                     address 255) once the faults' clock runs, which no\n"
         "                     controller answers\n"
         "  --trace            print every frame on standard error\n";
}

// On false, o holds the defaults plus whatever was parsed before the error. An option given twice
// keeps its last value.
bool ParseEmuOptions(int argc, const char* const* argv, EmuOptions& o, std::string& error) {
  o = EmuOptions{};
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    std::string text;
    // Advances the loop's own index, so the loop does not see the value as an option. The next
    // argument is taken as it stands, even when it begins with dashes.
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) {
        error = arg + " needs a value";
        return false;
      }
      out = argv[++i];
      return true;
    };
    // Both bounds are allowed values. out changes only on success, and text keeps the raw argument
    // for the message.
    auto number = [&](double& out, double lo, double hi) {
      double v = 0;
      if (!value(text)) return false;
      if (!Number(text, v) || v < lo || v > hi) {
        error = arg + " wants a number from " + std::to_string(lo) + " to " + std::to_string(hi) + ", not '" + text + "'";
        return false;
      }
      out = v;
      return true;
    };
    double v = 0;
    if (arg == "--help" || arg == "-h") {
      o.help = true;
    } else if (arg == "--link") {
      if (!value(o.link)) return false;
    } else if (arg == "--device") {
      if (!value(o.device)) return false;
    } else if (arg == "--setup-device") {
      if (!value(o.setupDevice)) return false;
    } else if (arg == "--ini") {
      if (!value(o.ini)) return false;
    } else if (arg == "--drop") {
      if (!number(o.drop, 0, 1)) return false;
    } else if (arg == "--corrupt") {
      if (!number(o.corrupt, 0, 1)) return false;
    } else if (arg == "--noise") {
      if (!number(o.noise, 0, 1)) return false;
    } else if (arg == "--seed") {
      // The upper bound is the largest 32-bit unsigned value, so the cast fits; a fraction is
      // dropped, 1.9 becoming 1.
      if (!number(v, 0, 4294967295.0)) return false;
      o.seed = static_cast<unsigned>(v);
    } else if (arg == "--delay-ms") {
      if (!number(v, 0, 60000)) return false;
      o.delayMs = static_cast<int>(v);
    } else if (arg == "--baud") {
      // The lower bound keeps 0 out of reach, leaving it to mean that no rate was given, which is
      // how RunEmulator knows not to pace a pseudo-terminal.
      if (!number(v, 300, 4000000)) return false;
      o.baud = static_cast<unsigned>(v);
    } else if (arg == "--turnaround-ms") {
      if (!number(o.turnaroundMs, 0, 1000)) return false;
    } else if (arg == "--faults-from") {
      if (!value(text)) return false;
      // Codes start at 1, so faultsFromCode stays 0 only without this option, and the faults'
      // clock then starts at the first frame.
      if (!ParseCodeCount(text, o.faultsFromCode, o.faultsFromCount)) {
        error = "--faults-from wants CODE or CODE:N (a command code 1 to 14, N from 1), not '" + text + "'";
        return false;
      }
    } else if (arg == "--loss-after") {
      // Negative values are refused because the default of -1 means no limit. An explicit 0
      // differs from it: losses then wait for the faults' clock to start. For the timed faults
      // below, -1 means never.
      if (!number(o.lossAfter, 0, 1e6)) return false;
    } else if (arg == "--unplug-after") {
      if (!number(o.unplugAfter, 0, 1e6)) return false;
    } else if (arg == "--kill-after") {
      if (!number(o.killAfter, 0, 1e6)) return false;
    } else if (arg == "--stop-after") {
      if (!number(o.stopAfter, 0, 1e6)) return false;
    } else if (arg == "--silent-after") {
      if (!number(o.silentAfter, 0, 1e6)) return false;
    } else if (arg == "--silent-after-frames") {
      // The emulator counts a frame before comparing, so 3 lets three frames through and silences
      // the fourth, and 0 silences the very first.
      if (!number(v, 0, 1e12)) return false;
      o.silentAfterFrames = static_cast<long>(v);
    } else if (arg == "--lose-starts") {
      if (!number(v, 0, 1e6)) return false;
      o.loseStarts = static_cast<int>(v);
    } else if (arg == "--trace") {
      o.trace = true;
    } else {
      error = "unknown argument " + arg;
      return false;
    }
  }
  // Help skips the checks below, so it needs no line option; a bad argument anywhere on the
  // command line has already failed.
  if (o.help) return true;
  if (!o.setupDevice.empty()) {
    if (!o.link.empty() || !o.device.empty()) {
      error = "--setup-device serves nothing: give it without --link and --device";
      return false;
    }
    if (o.ini.empty()) {
      error = "--setup-device needs --ini FILE";
      return false;
    }
    // Returns before the check below, which would demand a line to serve on.
    return true;
  }
  // Equal means both empty or both given, so this one comparison refuses a missing line as well as
  // two of them.
  if (o.link.empty() == o.device.empty()) {
    error = "give one of --link PATH and --device PATH";
    return false;
  }
  return true;
}
