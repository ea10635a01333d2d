// The device side on any bytes from the line (fuzz/frame_records.h): the emulator's hunt, its request decoder and
// the device node running three simulated controllers (wire addresses 1, 2, 3) on the
// virtual clock, watchdog on. For every frame found:
//  - a request it decodes encodes back to the same frame (every field read as sent);
//  - an answer is a reply from the addressed controller (or the named leader of a group
//    start) with the request's sequence number and command, a reply's payload and a known
//    outcome;
//  - the same frame again (its reply lost) gets the very same answer and runs nothing;
//  - no path buffer holds more than it can.
// Between frames the machine runs on by the frame's line time plus (sequence number mod 8)
// x 2 ms, or 2.1 s (past the watchdog's time) when the sequence number ends in 0xF: moves,
// paths and the watchdog get time to act.
#include <cstdlib>
#include <cstring>

#include "fuzz/frame_records.h"
#include "vekbus/device_node.h"
#include "vekbus/frame.h"
#include "vekbus/sim_network.h"
#include "vekbus/vekbus.h"
#include "vekbus/wire.h"

using namespace vekbus;

namespace {

constexpr uint8_t kWire[3] = {1, 2, 3};

bool SameFrame(const Frame& a, const Frame& b) {
  return a.addr == b.addr && a.reply == b.reply && a.seq == b.seq && a.cmd == b.cmd && a.len == b.len &&
         std::memcmp(a.payload, b.payload, a.len) == 0;
}

void CheckDecoder(const Frame& f) {
  Request r;
  uint32_t first = 0;
  int32_t points[VEK_MAX_BATCH];
  if (!DecodeRequest(f, r, first, points)) return;
  if (r.nargs > kMaxArgs || r.npoints < 0 || r.npoints > VEK_MAX_BATCH) std::abort();
  Frame again = EncodeRequest(r, f.seq, first);
  again.reply = f.reply;
  if (!SameFrame(again, f)) std::abort();
}

void CheckAnswer(const Frame& request, const Frame& reply) {
  Reply status;
  Outcome outcome;
  if (!DecodeReply(reply, status, outcome)) std::abort();
  if (static_cast<uint8_t>(outcome) > static_cast<uint8_t>(Outcome::RefusedBadFrame)) std::abort();
  if (reply.seq != request.seq || reply.cmd != request.cmd) std::abort();
  const bool group = request.addr == VEK_GROUP_ALL;
  if (reply.addr != (group ? request.payload[0] : request.addr)) std::abort();
  if (status.npoints > VEK_PATH_CAPACITY) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SimConfig config;
  config.clock = Clock::Virtual;
  config.watchdogSeconds = 2.0;
  SimNetwork network;
  network.open(config, VEK_BAUD);
  DeviceNode node(network, kWire, 3);
  FrameParser parser;
  for (const uint8_t byte : fuzz::LineBytes(data, size)) {
    if (!parser.push(byte)) continue;
    const Frame f = parser.frame();
    const uint16_t crc = parser.crc();
    CheckDecoder(f);
    Frame reply;
    const bool answered = node.handle(f, crc, reply);
    if (answered) CheckAnswer(f, reply);

    const long executed = node.executed();
    Frame again;
    if (node.handle(f, crc, again) != answered) std::abort();
    if (node.executed() != executed) std::abort();  // a repeat ran something
    if (answered && !SameFrame(again, reply)) std::abort();

    for (uint8_t addr = 1; addr <= 3; ++addr) {
      const int waiting = network.controller(addr)->view().pathPoints;
      if (waiting < 0 || waiting > VEK_PATH_CAPACITY) std::abort();
    }
    const int lineBytes = kFrameHeaderBytes + f.len + kFrameCrcBytes + (answered ? kReplyFrameBytes : 0);
    const double wait = (f.seq & 0x0F) == 0x0F ? 2.1 : (f.seq & 0x07) * 0.002;
    network.advance(lineBytes * 10.0 / VEK_BAUD + wait);
  }
  return 0;
}
