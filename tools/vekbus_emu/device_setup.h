// vekbus-emu --setup-device: places the home switches of a simulated controller's axes (a
// firmware image run in an emulator) where the simulated machine of a machine file has them.
#ifndef TOOLS_VEKBUS_EMU_DEVICE_SETUP_H
#define TOOLS_VEKBUS_EMU_DEVICE_SETUP_H

#include "tools/vekbus_emu/emu_options.h"

// 0 when every axis took its switch; 1 when a controller refused or did not answer; 2 when
// the machine file or the device could not be opened. Says why on standard error.
int SetUpDevice(const EmuOptions& options);

#endif
