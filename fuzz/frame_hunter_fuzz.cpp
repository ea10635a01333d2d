// The receiver's frame hunt on any bytes: the controller core's, which the host's serial
// port (vekbus) shares with the firmware:
//  - every frame it hands out is the very bytes just received, ending at the byte that
//    completed it, with its CRC;
//  - the count of skipped bytes never runs backwards nor beyond what was pushed;
//  - a valid frame sent after any garbage is found, unless a frame found meanwhile overlaps
//    it: garbage costs the frames it overlaps and nothing more.
// Input: one byte that shapes the trailing valid frame, then the garbage as the records of
// fuzz/frame_records.h (valid frames among the noise).
#include <cstdlib>
#include <cstring>
#include <vector>

#include "controller/core/frame.h"
#include "fuzz/frame_records.h"

using namespace ctl;

namespace {

// A valid frame of 0 to 48 payload bytes, either way, from one byte.
Frame TrailingFrame(uint8_t shape) {
  Frame f;
  f.addr = static_cast<uint8_t>(1 + shape % 255);
  f.reply = shape & 1;
  f.seq = shape;
  f.cmd = static_cast<uint8_t>(1 + shape % 13);
  f.len = static_cast<uint8_t>(shape % (kMaxPayload + 1));
  for (int i = 0; i < f.len; ++i) f.payload[i] = static_cast<uint8_t>(shape * 31 + i * 7);
  return f;
}

void Hunt(const uint8_t* data, size_t size) {
  std::vector<uint8_t> stream = fuzz::LineBytes(data + 1, size - 1);
  const size_t tailStart = stream.size();
  uint8_t tail[kMaxFrameBytes];
  const int tailSize = EncodeFrame(TrailingFrame(data[0]), tail);
  stream.insert(stream.end(), tail, tail + tailSize);

  FrameParser parser;
  long dropped = 0;
  bool tailReached = false;  // a frame ended inside the trailing frame (or is it)
  for (size_t i = 0; i < stream.size(); ++i) {
    const bool got = parser.push(stream[i]);
    if (parser.dropped() < dropped || parser.dropped() > static_cast<long>(i + 1)) std::abort();
    dropped = parser.dropped();
    if (!got) continue;
    const Frame& f = parser.frame();
    if (f.len > kMaxPayload) std::abort();
    uint8_t bytes[kMaxFrameBytes];
    const int n = EncodeFrame(f, bytes);
    if (static_cast<size_t>(n) > i + 1 || std::memcmp(bytes, &stream[i + 1 - n], static_cast<size_t>(n)) != 0) {
      std::abort();  // not the bytes just received
    }
    if (parser.crc() != (bytes[n - 2] | bytes[n - 1] << 8)) std::abort();
    if (i >= tailStart) tailReached = true;
  }
  if (!tailReached) std::abort();  // the trailing frame was lost to garbage it does not overlap
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  Hunt(data, size);
  return 0;
}
