// Bytes on the wire per command and reply, and the time they take at a baud rate.
// Framing: header, address, command byte, data, checksum; 10 bits per byte (start, 8 data,
// stop). Every reply carries status, position, aux, position error, path count and a
// checksum. A group command without a leader gets no reply.
#ifndef VEKBUS_LINE_TIME_H
#define VEKBUS_LINE_TIME_H

#include <cstdint>

#include "vekbus/port.h"

namespace vekbus {

constexpr int kCommandFrameBytes = 4;
constexpr int kReplyBytes = 1 + 4 + 1 + 2 + 1 + 1;
constexpr int kBitsPerByte = 10;

// Data bytes of ServoLoadTraj by the low four bits of its mode: the mode byte, 4 for each
// of position, velocity and acceleration loaded, 1 for the PWM byte.
constexpr auto kTrajDataBytes = [] {
  struct Table {
    int8_t bytes[16];
  } t{};
  for (int mode = 0; mode < 16; ++mode) {
    t.bytes[mode] = static_cast<int8_t>(1 + ((mode & 0x01) ? 4 : 0) + ((mode & 0x02) ? 4 : 0) +
                                        ((mode & 0x04) ? 4 : 0) + ((mode & 0x08) ? 1 : 0));
  }
  return t;
}();

inline int CommandDataBytes(const Request& r) {
  switch (r.op) {
    case Op::DefineStatus:
    case Op::SetIoCtrl:
    case Op::StopMotor:
    case Op::SetHoming:
      return 1;
    case Op::SetGain:
      return 14;  // kp kd ki il (2 each), ol cl (1 each), el (2), sr dc (1 each)
    case Op::SetPhase:
      return 3;
    case Op::LoadTraj:
      return kTrajDataBytes.bytes[r.args[0] & 0x0F];
    case Op::AddPathpoints:
      return 1 + 4 * r.npoints;  // rate byte, then the points
    case Op::StartPathMode:
      return 1;  // leader address
    default:
      return 0;
  }
}

inline int ReplyBytes(const Request& r) {
  return (r.op == Op::StartPathMode && r.args[0] == 0) ? 0 : kReplyBytes;
}

inline double LineSeconds(int bytes, unsigned baud) {
  return static_cast<double>(bytes) * kBitsPerByte / baud;
}

}  // namespace vekbus

#endif
