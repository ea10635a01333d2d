// SPDX-License-Identifier: Apache-2.0
// Build settings of the Black Pill firmware. Each can be given to CMake instead of edited
// here, e.g. -DTANDO_FW_DEFINES="FW_BASE_ADDRESS=4;FW_Z_DRIVE=1".
#ifndef CONTROLLER_BOARDS_F411_SETTINGS_H
#define CONTROLLER_BOARDS_F411_SETTINGS_H

#include <stdint.h>

// Addresses: X answers at the base address plus 3 times the address pins' value (PB4 = 1,
// PB5 = 2, each counting when tied to ground), Y one above X, Z one above Y. The console
// looks for controllers at 1 to 8: a first board answers at 1, 2, 3, a second (PB4 to
// ground) at 4, 5, 6.
#ifndef FW_BASE_ADDRESS
#define FW_BASE_ADDRESS 1
#endif

// Drive of each axis: 0 step and direction; 1 PWM and direction to an H-bridge, with a
// quadrature encoder.
#ifndef FW_X_DRIVE
#define FW_X_DRIVE 0
#endif
#ifndef FW_Y_DRIVE
#define FW_Y_DRIVE 0
#endif
#ifndef FW_Z_DRIVE
#define FW_Z_DRIVE 0
#endif

// PWM frequency for the H-bridges, Hz.
#ifndef FW_PWM_HZ
#define FW_PWM_HZ 20000
#endif

namespace settings {

enum class Drive : uint8_t { StepDir = 0, DcEncoder = 1 };

constexpr uint8_t kBaseAddress = FW_BASE_ADDRESS;
constexpr Drive kDrive[3] = {static_cast<Drive>(FW_X_DRIVE), static_cast<Drive>(FW_Y_DRIVE),
                             static_cast<Drive>(FW_Z_DRIVE)};
constexpr uint32_t kPwmHz = FW_PWM_HZ;

static_assert(kBaseAddress >= 1 && kBaseAddress + 3 * 3 + 2 <= 254, "addresses from 1 to 254");
static_assert(FW_X_DRIVE <= 1 && FW_Y_DRIVE <= 1 && FW_Z_DRIVE <= 1, "drive 0 (step/dir) or 1 (PWM/encoder)");

}  // namespace settings

#endif
