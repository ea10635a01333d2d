// The emulator's loop: bytes from the line into frames, frames through the line's faults
// to the controller core's node, replies back; the node runs on the wall clock in between.
#ifndef TOOLS_VEKBUS_EMU_EMULATOR_H
#define TOOLS_VEKBUS_EMU_EMULATOR_H

#include "tools/vekbus_emu/emu_options.h"

// Runs until SIGTERM or SIGINT (exit status 0), or the unplug time; 2 when the line or the
// machine file cannot be set up. Counts go to standard error at the end.
int RunEmulator(const EmuOptions& options);

#endif
