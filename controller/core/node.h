// The controller core: one node on the controller line serving up to four axes, each at its
// own address. Freestanding: no heap, no exceptions, no RTTI, no floating point, no OS.
//
// How a board (or a simulation) runs it, all from one context, so no locks:
//
//   Node node;
//   node.begin(config, plant);               // plant: the board's Plant implementation
//   for (;;) {
//     while (a byte b has arrived) node.receive(b);
//     n = node.transmit(buf, room);          // reply bytes to send, 0 when none
//     for (each servo tick due) node.tick(); // 1953.12 Hz
//   }
//
// receive() hunts frames (sync, length, CRC), answers each request addressed to one of its
// axes exactly once (a repeated request gets the stored reply and runs nothing), starts
// paths on a group request, and feeds the watchdog. tick() runs every axis one servo tick:
// trajectory or path playback, plant output and input, homing capture, error limit, and
// the watchdog, which stops an axis that has heard nothing for its time while it moves.
#ifndef CONTROLLER_CORE_NODE_H
#define CONTROLLER_CORE_NODE_H

#include <stdint.h>

#include "controller/core/axis.h"
#include "controller/core/frame.h"
#include "controller/core/plant.h"
#include "controller/core/protocol.h"

namespace ctl {

struct NodeConfig {
  int axes = 3;                                   // 0 to kMaxAxes
  uint8_t address[kMaxAxes] = {1, 2, 3, 4};       // line address of each axis, 1 to 254
  uint32_t watchdogTicks = 3907;                  // about 2 s; 0: no watchdog
  bool instantMoves = false;                      // simulation: motion ends the moment it starts
};

class Node {
 public:
  // Reads every axis's position from the plant; servos off, nothing pending.
  void begin(const NodeConfig& config, Plant& plant);

  // One byte from the line.
  void receive(uint8_t byte);
  // Copies up to max bytes of the pending reply into out; returns how many (0: none).
  // A new reply replaces what is left of an earlier one.
  int transmit(uint8_t* out, int max);
  int pendingBytes() const { return txSize_ - txSent_; }

  // One servo tick of every axis.
  void tick() { tick(kEveryAxis); }
  // One servo tick of the axes whose bit is set in `axes` (bit i: axis i); the others only
  // let it pass. For a simulation that knows a tick would not change them.
  void tick(uint8_t axes);
  static constexpr uint8_t kEveryAxis = (1u << kMaxAxes) - 1;
  uint32_t ticks() const { return ticks_; }  // servo ticks since begin

  // Without the line (the in-process simulation): a command for axis i as a frame to its
  // address would carry it out, the watchdog fed, without the repeat check.
  Outcome execute(int i, const Command& c);
  // Every axis at rest: a tick would change nothing but the plant's settling.
  bool resting() const;
  // While resting: n ticks pass at once.
  void skip(uint32_t n) { ticks_ += n; }
  void heard(int i) { heardAt_[i] = ticks_; }

  int axes() const { return config_.axes; }
  int axisOf(uint8_t address) const;  // -1 when no axis has it
  const Axis& axis(int i) const { return axes_[i]; }
  Status status(int i) const { return axes_[i].status(); }
  void driveFault(int i) { axes_[i].driveFault(); }
  void resense(int i) { axes_[i].resense(*plant_, i); }

  // Since begin.
  uint32_t framesTaken() const { return frames_; }   // valid requests for this node
  uint32_t executed() const { return executed_; }
  uint32_t repeats() const { return repeats_; }      // answered from the stored reply
  uint32_t pointsReceived() const { return pointsReceived_; }
  uint32_t pointsAccepted() const { return pointsAccepted_; }

 private:
  struct Kept {  // the last request carried out for an address, and its reply
    bool valid = false;
    bool answered = false;
    uint8_t seq = 0;
    uint16_t crc = 0;
    uint8_t reply[kReplyFrameBytes] = {};
  };

  void handle(const Frame& f, uint16_t crc);
  void handleGroup(const Frame& f, uint16_t crc);
  void send(const uint8_t* bytes, int size);

  NodeConfig config_;
  Plant* plant_ = nullptr;
  Axis axes_[kMaxAxes];
  uint32_t heardAt_[kMaxAxes] = {};
  uint32_t ticks_ = 0;

  FrameParser parser_;
  Kept kept_[kMaxAxes];
  bool groupValid_ = false;
  uint8_t groupSeq_ = 0;
  uint16_t groupCrc_ = 0;
  uint8_t tx_[kMaxFrameBytes] = {};
  int txSize_ = 0, txSent_ = 0;

  uint32_t frames_ = 0, executed_ = 0, repeats_ = 0, pointsReceived_ = 0, pointsAccepted_ = 0;
};

}  // namespace ctl

#endif
