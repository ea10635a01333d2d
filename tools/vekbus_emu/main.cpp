// vekbus-emu: simulated servo controllers on a serial line.
#include <cstdio>
#include <string>

#include "tools/vekbus_emu/device_setup.h"
#include "tools/vekbus_emu/emu_options.h"
#include "tools/vekbus_emu/emulator.h"

// Picks one run from the parsed options: usage text, home switch setup or the emulator. Help is
// tested first, then setupDevice; rejected options exit with 2 before any device is opened.
int main(int argc, char** argv) {
  EmuOptions options;
  std::string error;
  if (!ParseEmuOptions(argc, argv, options, error)) {
    std::fprintf(stderr, "vekbus-emu: %s\n%s", error.c_str(), EmuUsage());
    return 2;
  }
  if (options.help) {
    std::fputs(EmuUsage(), stdout);
    return 0;
  }
  if (!options.setupDevice.empty()) return SetUpDevice(options);
  return RunEmulator(options);
}
