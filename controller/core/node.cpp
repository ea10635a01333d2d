// The protocol server: frames in, each request carried out once, replies out; the servo
// tick of every axis and the watchdog.
#include "controller/core/node.h"

#include <new>

namespace ctl {

void Node::begin(const NodeConfig& config, Plant& plant) {
  new (this) Node();  // afresh, built in place: no copy of the buffers on the stack
  config_ = config;
  if (config_.axes < 0) config_.axes = 0;
  if (config_.axes > kMaxAxes) config_.axes = kMaxAxes;
  plant_ = &plant;
  const bool enabled = plant.enabled();
  for (int i = 0; i < config_.axes; ++i) axes_[i].begin(plant, i, config_.instantMoves, enabled);
}

int Node::axisOf(uint8_t address) const {
  for (int i = 0; i < config_.axes; ++i) {
    if (config_.address[i] == address) return i;
  }
  return -1;
}

bool Node::resting() const {
  for (int i = 0; i < config_.axes; ++i) {
    if (!axes_[i].resting()) return false;
  }
  return true;
}

void Node::tick(uint8_t axes) {
  const bool enabled = plant_->enabled();
  for (int i = 0; i < config_.axes; ++i) {
    if (!(axes & (1u << i))) continue;
    const bool watchdogDue = config_.watchdogTicks != 0 && ticks_ - heardAt_[i] >= config_.watchdogTicks;
    axes_[i].tick(*plant_, i, enabled, watchdogDue);
  }
  ++ticks_;
}

Outcome Node::execute(int i, const Command& c) {
  heard(i);
  ++executed_;
  Axis& a = axes_[i];
  const uint32_t taken = a.pathTaken();
  const Outcome outcome = a.execute(c, *plant_, i);
  if (c.code == Code::AddPathpoints) {
    pointsReceived_ += c.count;
    if (outcome == Outcome::Accepted) pointsAccepted_ += a.pathTaken() - taken;
  }
  return outcome;
}

// ---- The line ------------------------------------------------------------------------

void Node::receive(uint8_t byte) {
  if (parser_.push(byte)) handle(parser_.frame(), parser_.crc());
}

int Node::transmit(uint8_t* out, int max) {
  int n = 0;
  while (n < max && txSent_ < txSize_) out[n++] = tx_[txSent_++];
  return n;
}

void Node::send(const uint8_t* bytes, int size) {
  for (int i = 0; i < size; ++i) tx_[i] = bytes[i];
  txSize_ = size;
  txSent_ = 0;
}

// A request to one address: replies and our own echo are passed over, another address's
// requests too. A repeat (same sequence number and CRC as the last one carried out) is
// answered as before and runs nothing.
void Node::handle(const Frame& f, uint16_t crc) {
  if (f.reply) return;
  if (f.addr == kGroupAddress) return handleGroup(f, crc);
  const int i = axisOf(f.addr);
  if (i < 0) return;
  heard(i);
  ++frames_;
  Kept& k = kept_[i];
  if (k.valid && k.seq == f.seq && k.crc == crc) {
    ++repeats_;
    if (k.answered) send(k.reply, kReplyFrameBytes);
    return;
  }
  Command c;
  Outcome outcome = Outcome::RefusedBadFrame;
  bool answered = true;
  if (DecodeCommand(f, c)) {
    if (c.code != Code::StartPathMode) {
      outcome = execute(i, c);
    } else if (c.byte == f.addr || c.byte == 0) {  // this axis alone; leader 0: nobody answers
      outcome = execute(i, c);
      answered = c.byte != 0;
    }
  }
  k.valid = true;
  k.answered = answered;
  k.seq = f.seq;
  k.crc = crc;
  EncodeFrame(EncodeReply(f.addr, f.seq, f.cmd, status(i), outcome), k.reply);
  if (answered) send(k.reply, kReplyFrameBytes);
}

// Group start: every axis starts the path it holds; the leader, when one of ours, answers.
// A repeat of the same frame is answered again and starts nothing. Other group requests
// are ignored.
void Node::handleGroup(const Frame& f, uint16_t crc) {
  Command c;
  if (!DecodeCommand(f, c) || c.code != Code::StartPathMode) return;
  ++frames_;
  for (int i = 0; i < config_.axes; ++i) heard(i);
  if (groupValid_ && groupSeq_ == f.seq && groupCrc_ == crc) {
    ++repeats_;
  } else {
    for (int i = 0; i < config_.axes; ++i) axes_[i].execute(c, *plant_, i);
    ++executed_;
    groupValid_ = true;
    groupSeq_ = f.seq;
    groupCrc_ = crc;
  }
  const int leader = c.byte != 0 ? axisOf(c.byte) : -1;
  if (leader < 0) return;
  uint8_t bytes[kReplyFrameBytes];
  EncodeFrame(EncodeReply(c.byte, f.seq, f.cmd, status(leader), Outcome::Accepted), bytes);
  send(bytes, kReplyFrameBytes);
}

}  // namespace ctl
