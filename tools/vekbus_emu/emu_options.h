// Command line of vekbus-emu.
#ifndef TOOLS_VEKBUS_EMU_EMU_OPTIONS_H
#define TOOLS_VEKBUS_EMU_EMU_OPTIONS_H

#include <string>

struct EmuOptions {
  std::string link;         // make a pseudo-terminal and a symbolic link here
  std::string device;       // or serve on this existing serial device
  std::string setupDevice;  // or place the home switches of the simulated controllers there
  std::string ini;          // machine file: controller addresses and scales
  double drop = 0;          // probability that a frame (either way) is lost
  double corrupt = 0;       // probability that a frame (either way) has one byte altered
  double noise = 0;         // probability of a burst of random bytes before a reply
  unsigned seed = 1;
  int delayMs = 0;          // extra wait before each reply
  unsigned baud = 0;        // line rate; 0: 115200, and a pseudo-terminal is not paced
  double turnaroundMs = 2;  // paced line: from a request's last byte to its reply
  // The faults' clock starts at the first frame, or at the faultsFromCount-th request with
  // command faultsFromCode; the timed faults count from there.
  int faultsFromCode = 0;
  long faultsFromCount = 1;
  double lossAfter = -1;    // drop, corrupt and noise from this many seconds on; -1: always
  double unplugAfter = -1;  // seconds at which the device vanishes
  double killAfter = -1;    // seconds at which the process kills itself (SIGKILL)
  double stopAfter = -1;    // seconds at which it stops itself (SIGSTOP) until continued
  double silentAfter = -1;  // seconds from which no frame is heard
  long silentAfterFrames = -1;  // or frames received (from the first) before that
  int loseStarts = 0;       // group path starts lost on the line, the first ones from the clock's start
  bool trace = false;       // every frame on standard error
  bool help = false;
};

bool ParseEmuOptions(int argc, const char* const* argv, EmuOptions& options, std::string& error);
const char* EmuUsage();

#endif
