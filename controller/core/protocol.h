// The controller line's commands as a controller sees them: command codes, the meaning of
// every status, auxiliary, stop, trajectory and homing bit, the reply's status data and
// outcome, and the payload layouts (decoded here into a Command, replies encoded here).
// Byte-level framing is frame.h; what the bits do is axis.h.
#ifndef CONTROLLER_CORE_PROTOCOL_H
#define CONTROLLER_CORE_PROTOCOL_H

#include <stdint.h>

#include "controller/core/frame.h"

namespace ctl {

constexpr int kMaxAxes = 4;            // axes one node serves
constexpr int kPathCapacity = 128;     // points a path buffer holds
constexpr int kMaxBatch = 7;           // points per AddPathpoints
constexpr int kMaxPathRate = 1953;     // path points per second, at most one per servo tick
constexpr uint8_t kGroupAddress = 0xFF;
constexpr int32_t kTickRateX100 = 195312;  // servo ticks per second x 100 (1953.12 Hz)

enum class Code : uint8_t {
  NoOp = 1,
  DefineStatus,
  SetIoCtrl,
  StopMotor,
  ClearBits,
  SetGain,
  SetPhase,
  LoadTraj,
  SetHoming,
  ResetRelHome,
  InitPath,
  AddPathpoints,
  StartPathMode,
  SetHomeSwitch,  // simulation only: places an axis's home switch in the simulated plant
};
constexpr uint8_t kLastCode = static_cast<uint8_t>(Code::SetHomeSwitch);

// Status byte.
namespace stat {
constexpr uint8_t kMoveDone = 0x01;    // target reached / velocity reached; clear in path mode
constexpr uint8_t kDisabled = 0x08;    // the enable (e-stop) input is off: every servo is off
constexpr uint8_t kPosErrTrip = 0x10;  // latched: the error limit switched the servo off
constexpr uint8_t kHomeSwitch = 0x20;  // the home switch input is on
constexpr uint8_t kWatchdog = 0x40;    // the watchdog stopped the axis: nothing heard while moving
constexpr uint8_t kHomeArmed = 0x80;   // a home search is armed
}  // namespace stat

// Auxiliary status byte.
namespace aux {
constexpr uint8_t kServoOn = 0x04;
constexpr uint8_t kHomeCaptured = 0x20;
constexpr uint8_t kPathMode = 0x40;
}  // namespace aux

// Stop-control byte.
namespace stop {
constexpr uint8_t kAmpEnable = 0x01;
constexpr uint8_t kMotorOff = 0x02;
constexpr uint8_t kAbrupt = 0x04;
constexpr uint8_t kSmooth = 0x08;
constexpr uint8_t kResetFault = 0x20;
}  // namespace stop

// Trajectory mode byte.
namespace traj {
constexpr uint8_t kLoadPos = 0x01;
constexpr uint8_t kLoadVel = 0x02;
constexpr uint8_t kLoadAcc = 0x04;
constexpr uint8_t kLoadPwm = 0x08;
constexpr uint8_t kServo = 0x10;
constexpr uint8_t kVelocity = 0x20;
constexpr uint8_t kReverse = 0x40;
constexpr uint8_t kStart = 0x80;
}  // namespace traj

// Homing mode byte.
namespace home {
constexpr uint8_t kStop = 0x01;
constexpr uint8_t kOnSwitchOn = 0x10;
constexpr uint8_t kOnSwitchOff = 0x20;
}  // namespace home

// Flags of SetHomeSwitch.
namespace sw {
constexpr uint8_t kBelow = 0x01;   // on below the place (else above it)
constexpr uint8_t kAbsent = 0x02;  // no switch: the input stays as it is now
}  // namespace sw

enum class Outcome : uint8_t {
  Accepted = 0,
  RefusedFull = 1,      // the path buffer cannot take the batch
  RefusedGap = 2,       // the batch starts beyond the points taken so far
  RefusedBadFrame = 3,  // unknown command, wrong payload size or a value out of range
};

// What every reply carries.
struct Status {
  uint8_t stat = 0;
  uint8_t aux = 0;
  int32_t pos = 0;     // actual position, counts from home
  int16_t perror = 0;  // commanded - actual, counts, saturated
  uint8_t npoints = 0; // path points waiting
};
constexpr int kReplyPayloadBytes = 10;
constexpr int kReplyFrameBytes = kFrameHeaderBytes + kReplyPayloadBytes + kFrameCrcBytes;

struct Gains {
  int16_t kp = 0, kd = 0, ki = 0, il = 0;  // proportional, derivative, integral, integration limit
  uint8_t ol = 0, cl = 0;                  // output limit (of 255), current limit (stored)
  int16_t el = 0;                          // position error limit, counts; 0 or less: none
  uint8_t sr = 0, dc = 0;                  // servo rate divisor, deadband compensation
};

// One decoded request.
struct Command {
  Code code = Code::NoOp;
  uint8_t byte = 0;         // the one-byte argument: status items, I/O control, stop control,
                            // homing mode, leader address, trajectory mode, switch flags
  int32_t value[3] = {};    // LoadTraj: position, velocity, acceleration; SetPhase: padv,
                            // poff, maxpwm; SetHomeSwitch: place (counts of the power-on counter)
  uint8_t pwm = 0;          // LoadTraj
  Gains gains;              // SetGain
  uint32_t firstPoint = 0;  // AddPathpoints: index of the batch's first point in the path
  uint16_t rate = 0;        // AddPathpoints: points per second
  uint8_t count = 0;        // AddPathpoints: points in the batch
  int32_t points[kMaxBatch] = {};
};

// Fixed payload bytes of a command code (AddPathpoints: before its points); -1 when unknown.
int PayloadBytes(uint8_t code);

// False when the command is unknown, the payload's size does not fit it, or a batch's count
// or rate is out of range.
bool DecodeCommand(const Frame& frame, Command& out);

Frame EncodeReply(uint8_t addr, uint8_t seq, uint8_t cmd, const Status& status, Outcome outcome);

}  // namespace ctl

#endif
