// Request payloads as a controller reads them and the reply it writes; every field
// little-endian, i16/i32 two's complement.
#include "controller/core/protocol.h"

namespace ctl {

namespace {

// Fixed payload bytes by command code.
constexpr int8_t kPayloadBytes[kLastCode + 1] = {
    -1,  // no command 0
    0,   // NoOp
    1,   // DefineStatus: items
    1,   // SetIoCtrl: I/O control
    1,   // StopMotor: stop control
    0,   // ClearBits
    14,  // SetGain: kp kd ki il (i16), ol cl (u8), el (i16), sr dc (u8)
    12,  // SetPhase: padv poff maxpwm (i32)
    14,  // LoadTraj: mode (u8), position velocity acceleration (i32), pwm (u8)
    1,   // SetHoming: mode
    0,   // ResetRelHome
    0,   // InitPath
    7,   // AddPathpoints: first point (u32), rate (u16), count (u8), then count i32 points
    1,   // StartPathMode: leader address
    5,   // SetHomeSwitch: flags (u8), place (i32)
};

int16_t I16(const uint8_t* p) { return static_cast<int16_t>(Get16(p)); }
int32_t I32(const uint8_t* p) { return static_cast<int32_t>(Get32(p)); }

}  // namespace

int PayloadBytes(uint8_t code) { return code <= kLastCode ? kPayloadBytes[code] : -1; }

bool DecodeCommand(const Frame& f, Command& c) {
  const int fixed = PayloadBytes(f.cmd);
  if (fixed < 0 || f.len < fixed) return false;
  const uint8_t* p = f.payload;
  c.code = static_cast<Code>(f.cmd);
  if (c.code == Code::AddPathpoints) {
    c.firstPoint = Get32(p);
    c.rate = Get16(p + 4);
    c.count = p[6];
    if (c.count < 1 || c.count > kMaxBatch || f.len != fixed + 4 * c.count) return false;
    if (c.rate < 1 || c.rate > kMaxPathRate) return false;
    for (int i = 0; i < c.count; ++i) c.points[i] = I32(p + fixed + 4 * i);
    return true;
  }
  if (f.len != fixed) return false;
  switch (c.code) {
    case Code::SetGain:
      c.gains = Gains{I16(p), I16(p + 2), I16(p + 4), I16(p + 6), p[8], p[9], I16(p + 10), p[12], p[13]};
      break;
    case Code::SetPhase:
      for (int i = 0; i < 3; ++i) c.value[i] = I32(p + 4 * i);
      break;
    case Code::LoadTraj:
      c.byte = p[0];
      for (int i = 0; i < 3; ++i) c.value[i] = I32(p + 1 + 4 * i);
      c.pwm = p[13];
      break;
    case Code::SetHomeSwitch:
      c.byte = p[0];
      c.value[0] = I32(p + 1);
      break;
    default:
      if (fixed == 1) c.byte = p[0];
      break;
  }
  return true;
}

Frame EncodeReply(uint8_t addr, uint8_t seq, uint8_t cmd, const Status& s, Outcome outcome) {
  Frame f;
  f.addr = addr;
  f.reply = true;
  f.seq = seq;
  f.cmd = cmd;
  f.len = kReplyPayloadBytes;
  uint8_t* p = f.payload;
  p[0] = s.stat;
  p[1] = s.aux;
  Put32(p + 2, static_cast<uint32_t>(s.pos));
  Put16(p + 6, static_cast<uint16_t>(s.perror));
  p[8] = s.npoints;
  p[9] = static_cast<uint8_t>(outcome);
  return f;
}

}  // namespace ctl
