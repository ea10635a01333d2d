// Exactly-once handling of request frames on the device side.
#include "vekbus/device_node.h"

#include <algorithm>

#include "vekbus/vekbus.h"

namespace vekbus {

DeviceNode::DeviceNode(SimNetwork& network, const uint8_t* wireAddr, int count)
    : network_(network), count_(std::clamp(count, 0, 4)) {
  for (int i = 0; i < count_; ++i) wire_[i] = wireAddr[i];
}

int DeviceNode::slotOf(uint8_t wireAddr) const {
  for (int i = 0; i < count_; ++i) {
    if (wire_[i] == wireAddr) return i;
  }
  return -1;
}

bool DeviceNode::handle(const Frame& f, uint16_t crc, Frame& reply) {
  if (f.reply) return false;  // another device's answer, or our own echo
  Request r;
  uint32_t firstPoint = 0;
  int32_t points[VEK_MAX_BATCH];
  const bool decoded = DecodeRequest(f, r, firstPoint, points);
  if (f.addr == VEK_GROUP_ALL) return decoded && r.op == Op::StartPathMode && handleGroupStart(f, crc, r, reply);

  const int slot = slotOf(f.addr);
  if (slot < 0) return false;  // not ours: stay silent
  const auto simAddr = static_cast<uint8_t>(slot + 1);
  network_.heard(simAddr);
  Slot& s = slots_[slot];
  if (s.haveLast && s.lastSeq == f.seq && s.lastCrc == crc) {
    ++repeats_;
    reply = s.lastReply;  // the reply was lost: sent again, the command is not run again
    return s.answered;
  }
  Outcome outcome = Outcome::RefusedBadFrame;
  bool answered = true;  // all but a start of this controller alone without a leader
  if (decoded && r.op == Op::StartPathMode) {
    const uint8_t leader = static_cast<uint8_t>(r.args[0]);
    r.args[0] = leader == f.addr ? simAddr : 0;
    if (leader == f.addr || leader == 0) outcome = execute(slot, r, 0);
    answered = leader != 0;
  } else if (decoded) {
    outcome = execute(slot, r, firstPoint);
  }
  SimController* c = network_.controller(simAddr);
  reply = EncodeReply(f.addr, f.seq, f.cmd, c ? c->snapshot() : Reply{}, outcome);
  s.haveLast = true;
  s.answered = answered;
  s.lastSeq = f.seq;
  s.lastCrc = crc;
  s.lastReply = reply;
  return answered;
}

// Group start: every controller starts its path; the leader (if any) answers. A repeat of
// the same frame is answered again and starts nothing.
bool DeviceNode::handleGroupStart(const Frame& f, uint16_t crc, const Request& r, Frame& reply) {
  for (int i = 0; i < count_; ++i) network_.heard(static_cast<uint8_t>(i + 1));
  const uint8_t leader = static_cast<uint8_t>(r.args[0]);
  const int leaderSlot = slotOf(leader);
  const bool repeat = haveGroup_ && groupSeq_ == f.seq && groupCrc_ == crc;
  if (!repeat) {
    Request start = r;
    start.addr = VEK_GROUP_ALL;
    start.args[0] = leaderSlot >= 0 ? leaderSlot + 1 : 0;
    Exchange ex;
    network_.send(start, ex);
    ++executed_;
    haveGroup_ = true;
    groupSeq_ = f.seq;
    groupCrc_ = crc;
  } else {
    ++repeats_;
  }
  if (leaderSlot < 0) return false;
  SimController* c = network_.controller(static_cast<uint8_t>(leaderSlot + 1));
  reply = EncodeReply(leader, f.seq, f.cmd, c ? c->snapshot() : Reply{}, Outcome::Accepted);
  return true;
}

Outcome DeviceNode::execute(int slot, Request& r, uint32_t firstPoint) {
  Slot& s = slots_[slot];
  r.addr = static_cast<uint8_t>(slot + 1);
  if (r.op == Op::AddPathpoints) {
    pointsReceived_ += r.npoints;
    if (firstPoint > s.pathReceived) return Outcome::RefusedGap;
    const uint32_t known = s.pathReceived - firstPoint;  // points of this batch taken before
    if (known >= static_cast<uint32_t>(r.npoints)) return Outcome::Accepted;  // duplicate
    r.points += known;
    r.npoints -= static_cast<int>(known);
    r.args[0] = r.npoints;
  }
  Exchange ex;
  network_.send(r, ex);
  ++executed_;
  if (r.op == Op::InitPath && ex.accepted) s.pathReceived = 0;
  if (r.op == Op::AddPathpoints && ex.accepted) {
    s.pathReceived += static_cast<uint32_t>(r.npoints);
    pointsAccepted_ += r.npoints;
  }
  if (ex.accepted) return Outcome::Accepted;
  return r.op == Op::AddPathpoints ? Outcome::RefusedFull : Outcome::RefusedBadFrame;
}

}  // namespace vekbus
