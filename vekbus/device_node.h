// The device side of the serial line: the simulated controllers of one line answering
// request frames, exactly once. Used by the device emulator; the line's bytes, its faults
// and its clock belong to the caller.
//
//   request frame ─> address map ─> repeat? ──yes──> stored reply, nothing executed
//                                      │no
//                                      ├─ path batch: duplicate ─> acknowledged, ignored
//                                      │              gap ──────> refused
//                                      └─> SimNetwork (the same model as "SIM") ─> reply frame
#ifndef VEKBUS_DEVICE_NODE_H
#define VEKBUS_DEVICE_NODE_H

#include <cstdint>

#include "vekbus/frame.h"
#include "vekbus/sim_network.h"
#include "vekbus/wire.h"

namespace vekbus {

class DeviceNode {
 public:
  // Controllers answer at wireAddr[i] (i < count, at most 4), simulated as network
  // addresses i + 1 of `network`, which the caller has opened.
  DeviceNode(SimNetwork& network, const uint8_t* wireAddr, int count);

  // Handles one valid frame. True when it must be answered, with the reply in `reply`.
  bool handle(const Frame& request, uint16_t requestCrc, Frame& reply);

  // Path points received and accepted since start, over all controllers (a duplicate
  // batch counts as received, not as accepted).
  long pointsReceived() const { return pointsReceived_; }
  long pointsAccepted() const { return pointsAccepted_; }
  long executed() const { return executed_; }
  long repeats() const { return repeats_; }

 private:
  struct Slot {
    bool haveLast = false;
    bool answered = false;  // whether the last request's reply went out
    uint8_t lastSeq = 0;
    uint16_t lastCrc = 0;
    Frame lastReply;
    uint32_t pathReceived = 0;  // points of the current path taken so far
  };

  int slotOf(uint8_t wireAddr) const;  // -1 when no controller answers there
  bool handleGroupStart(const Frame& f, uint16_t crc, const Request& r, Frame& reply);
  Outcome execute(int slot, Request& r, uint32_t firstPoint);

  SimNetwork& network_;
  uint8_t wire_[4] = {};
  int count_ = 0;
  Slot slots_[4];
  bool haveGroup_ = false;
  uint8_t groupSeq_ = 0;
  uint16_t groupCrc_ = 0;
  long pointsReceived_ = 0, pointsAccepted_ = 0, executed_ = 0, repeats_ = 0;
};

}  // namespace vekbus

#endif
