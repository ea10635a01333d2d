// The controller core (the firmware's protocol server) on any bytes from the line
// (fuzz/frame_records.h), fed one
// byte at a time as a board's receive interrupt does, three axes at addresses 1, 2, 3 on the
// simulated plant, watchdog on. For every frame the node completes:
//  - what it sends is one reply from the addressed axis (or the named leader of a group
//    start) with the request's sequence number and command and a known outcome;
//  - the same frame again (its reply lost) gets the very same bytes and runs nothing;
//  - no path buffer reports more points than it holds.
// Between frames the axes run (sequence number mod 8) x 4 servo ticks, or 4096 (past the
// watchdog's time) when the sequence number ends in 0xF: moves, paths and the watchdog get
// time to act.
#include <cstdlib>
#include <cstring>

#include "controller/core/node.h"
#include "controller/sim_plant/sim_plant.h"
#include "fuzz/frame_records.h"

using namespace ctl;

namespace {

struct Sent {
  uint8_t bytes[kMaxFrameBytes * 2];
  int size = 0;
};

// Everything the node has to send now.
Sent Drain(Node& node) {
  Sent s;
  s.size = node.transmit(s.bytes, sizeof s.bytes);
  if (node.pendingBytes() != 0) std::abort();  // more than a frame queued
  return s;
}

void CheckReply(const Frame& request, const Sent& sent) {
  if (sent.size == 0) return;
  FrameParser parser;
  int frames = 0;
  Frame reply;
  for (int i = 0; i < sent.size; ++i) {
    if (parser.push(sent.bytes[i])) reply = parser.frame(), ++frames;
  }
  if (frames != 1 || sent.size != kReplyFrameBytes) std::abort();
  if (!reply.reply || reply.len != kReplyPayloadBytes) std::abort();
  if (reply.seq != request.seq || reply.cmd != request.cmd) std::abort();
  const bool group = request.addr == kGroupAddress;
  if (reply.addr != (group ? request.payload[0] : request.addr)) std::abort();
  if (reply.payload[9] > static_cast<uint8_t>(Outcome::RefusedBadFrame)) std::abort();
  if (reply.payload[8] > kPathCapacity) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SimPlant plant;
  static Node node;
  SimAxisSetup setup[3];
  plant.begin(setup, 3, false);
  NodeConfig config;
  config.axes = 3;
  node.begin(config, plant);

  FrameParser mirror;  // finds the same frames as the node, to know what it answers
  uint8_t frame[kMaxFrameBytes];
  for (const uint8_t byte : fuzz::LineBytes(data, size)) {
    node.receive(byte);
    if (!mirror.push(byte)) {
      if (node.pendingBytes() != 0) std::abort();  // an answer before a frame was complete
      continue;
    }
    const Frame f = mirror.frame();
    const Sent first = Drain(node);
    CheckReply(f, first);

    // Its reply lost, the host sends the same frame again.
    const uint32_t executed = node.executed();
    const int n = EncodeFrame(f, frame);
    for (int k = 0; k < n; ++k) node.receive(frame[k]);
    const Sent again = Drain(node);
    if (node.executed() != executed) std::abort();
    if (again.size != first.size || std::memcmp(again.bytes, first.bytes, static_cast<size_t>(first.size)) != 0) {
      std::abort();
    }

    for (int a = 0; a < 3; ++a) {
      if (node.status(a).npoints > kPathCapacity) std::abort();
    }
    for (int t = (f.seq & 0x0F) == 0x0F ? 4096 : (f.seq & 0x07) * 4; t > 0; --t) node.tick();
  }
  return 0;
}
