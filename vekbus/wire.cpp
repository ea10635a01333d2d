// Payload layouts of the serial line; every field little-endian.
#include "vekbus/wire.h"

#include "vekbus/vekbus.h"

namespace vekbus {

namespace {

// Payload length of each command's request (AddPathpoints: without its points).
int PayloadBytes(Op op) {
  switch (op) {
    case Op::DefineStatus:
    case Op::SetIoCtrl:
    case Op::StopMotor:
    case Op::SetHoming:
    case Op::StartPathMode:
      return 1;
    case Op::SetGain: return 14;       // kp kd ki il (i16), ol cl (u8), el (i16), sr dc (u8)
    case Op::SetPhase: return 12;      // padv poff maxpwm (i32)
    case Op::LoadTraj: return 14;      // mode (u8), pos vel acc (i32), pwm (u8)
    case Op::AddPathpoints: return 7;  // first point (u32), rate (u16), count (u8)
    // Commands without a payload land here; the default branches of EncodeRequest and
    // DecodeRequest match this by handling no bytes.
    default: return 0;
  }
}

// Wire codes are Op values plus one, so code 0 is refused. The upper bound relies on StartPathMode
// being the last Op: one added after it would be rejected here.
bool OpOfCode(uint8_t code, Op& op) {
  if (code < 1 || code > static_cast<int>(Op::StartPathMode) + 1) return false;
  op = static_cast<Op>(code - 1);
  return true;
}

}  // namespace

// Field offsets and order must mirror DecodeRequest. firstPoint goes out only with AddPathpoints.
// The caller keeps r.npoints within 1 to VEK_MAX_BATCH, the range the decoder accepts.
Frame EncodeRequest(const Request& r, uint8_t seq, uint32_t firstPoint) {
  Frame f;
  f.addr = r.addr;
  f.seq = seq;
  f.cmd = CommandCode(r.op);
  uint8_t* p = f.payload;
  const int32_t* a = r.args;
  switch (r.op) {
    case Op::DefineStatus:
    case Op::SetIoCtrl:
    case Op::StopMotor:
    case Op::SetHoming:
    case Op::StartPathMode:
      p[0] = static_cast<uint8_t>(a[0]);
      break;
    case Op::SetGain:
      // The cast keeps the low 16 bits, so -2 travels as 0xFFFE and the decoder's int16_t cast
      // restores the sign.
      for (int i = 0; i < 4; ++i) Put16(p + 2 * i, static_cast<uint16_t>(a[i]));
      p[8] = static_cast<uint8_t>(a[4]);
      p[9] = static_cast<uint8_t>(a[5]);
      Put16(p + 10, static_cast<uint16_t>(a[6]));
      p[12] = static_cast<uint8_t>(a[7]);
      p[13] = static_cast<uint8_t>(a[8]);
      break;
    case Op::SetPhase:
      for (int i = 0; i < 3; ++i) Put32(p + 4 * i, static_cast<uint32_t>(a[i]));
      break;
    case Op::LoadTraj:
      p[0] = static_cast<uint8_t>(a[0]);
      // The mode byte shifts the three words to offsets 1, 5 and 9, which leaves 13 for the PWM
      // byte.
      for (int i = 0; i < 3; ++i) Put32(p + 1 + 4 * i, static_cast<uint32_t>(a[1 + i]));
      p[13] = static_cast<uint8_t>(a[4]);
      break;
    case Op::AddPathpoints:
      Put32(p, firstPoint);
      Put16(p + 4, static_cast<uint16_t>(a[1]));
      p[6] = static_cast<uint8_t>(r.npoints);
      for (int i = 0; i < r.npoints; ++i) Put32(p + 7 + 4 * i, static_cast<uint32_t>(r.points[i]));
      break;
    default:
      break;
  }
  // Three path points give 7 + 4 * 3 = 19 bytes.
  f.len = static_cast<uint8_t>(PayloadBytes(r.op) + (r.op == Op::AddPathpoints ? 4 * r.npoints : 0));
  return f;
}

// For AddPathpoints, r.points refers to pointStore, which must hold VEK_MAX_BATCH values and
// outlive r. Other commands leave firstPoint and pointStore untouched. After a false return r may
// be partly filled.
bool DecodeRequest(const Frame& f, Request& r, uint32_t& firstPoint, int32_t* pointStore) {
  r = Request{};
  if (!OpOfCode(f.cmd, r.op)) return false;
  r.addr = f.addr;
  const uint8_t* p = f.payload;
  int expected = PayloadBytes(r.op);
  if (r.op == Op::AddPathpoints) {
    // The fixed part must have arrived before its count byte, p[6], can be believed.
    if (f.len < expected) return false;
    const int n = p[6];
    // This bound also keeps the copy below within pointStore.
    if (n < 1 || n > VEK_MAX_BATCH) return false;
    expected += 4 * n;
  }
  // The length must match exactly: a count of 2 requires 15 bytes, neither more nor fewer.
  if (f.len != expected) return false;
  // Appends in call order, so the calls below must follow the argument indexes EncodeRequest
  // reads.
  auto arg = [&r](int32_t v) { r.args[r.nargs++] = v; };
  switch (r.op) {
    case Op::DefineStatus:
    case Op::SetIoCtrl:
    case Op::StopMotor:
    case Op::SetHoming:
    case Op::StartPathMode:
      arg(p[0]);
      break;
    case Op::SetGain:
      for (int i = 0; i < 4; ++i) arg(static_cast<int16_t>(Get16(p + 2 * i)));
      arg(p[8]);
      arg(p[9]);
      arg(static_cast<int16_t>(Get16(p + 10)));
      arg(p[12]);
      arg(p[13]);
      break;
    case Op::SetPhase:
      for (int i = 0; i < 3; ++i) arg(static_cast<int32_t>(Get32(p + 4 * i)));
      break;
    case Op::LoadTraj:
      arg(p[0]);
      for (int i = 0; i < 3; ++i) arg(static_cast<int32_t>(Get32(p + 1 + 4 * i)));
      arg(p[13]);
      break;
    case Op::AddPathpoints:
      firstPoint = Get32(p);
      r.npoints = p[6];
      // The count becomes args[0] and the rate args[1], which is why the encoder takes the rate
      // from a[1].
      arg(r.npoints);
      arg(Get16(p + 4));
      for (int i = 0; i < r.npoints; ++i) pointStore[i] = static_cast<int32_t>(Get32(p + 7 + 4 * i));
      r.points = pointStore;
      break;
    default:
      break;
  }
  return true;
}

Frame EncodeReply(uint8_t addr, uint8_t seq, uint8_t cmd, const Reply& reply, Outcome outcome) {
  Frame f;
  f.addr = addr;
  f.reply = true;
  f.seq = seq;
  f.cmd = cmd;
  f.len = kReplyPayloadBytes;
  uint8_t* p = f.payload;
  p[0] = reply.stat;
  p[1] = reply.aux;
  Put32(p + 2, static_cast<uint32_t>(reply.pos));
  Put16(p + 6, static_cast<uint16_t>(reply.perror));
  p[8] = reply.npoints;
  p[9] = static_cast<uint8_t>(outcome);
  return f;
}

// On false both outputs keep their old values. Address, sequence and command are not compared
// here.
bool DecodeReply(const Frame& f, Reply& reply, Outcome& outcome) {
  if (!f.reply || f.len != kReplyPayloadBytes) return false;
  const uint8_t* p = f.payload;
  reply.stat = p[0];
  reply.aux = p[1];
  reply.pos = static_cast<int32_t>(Get32(p + 2));
  reply.perror = static_cast<int16_t>(Get16(p + 6));
  reply.npoints = p[8];
  outcome = static_cast<Outcome>(p[9]);
  return true;
}

// The payload term must equal the len EncodeRequest sets.
int RequestFrameBytes(const Request& r) {
  return kFrameHeaderBytes + PayloadBytes(r.op) + (r.op == Op::AddPathpoints ? 4 * r.npoints : 0) +
         kFrameCrcBytes;
}

}  // namespace vekbus
