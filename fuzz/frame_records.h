// The input of the line's fuzz targets past the frame hunt: a run of records, each one
// either a frame whose CRC the harness supplies (so the fuzzer's changes reach the decoders
// behind the CRC check) or raw bytes (noise, cut and damaged frames):
//
//   record = head byte, then
//     head & 0x80 = 0:  address, sequence, command, then (head & 0x3F) payload bytes (at most
//                       48); the reply bit is head & 0x40; sent as a whole frame with its CRC
//     head & 0x80 = 1:  (head & 0x3F) bytes sent as they are
//
// A record cut short by the end of the input is sent as far as it goes, raw.
#ifndef FUZZ_FRAME_RECORDS_H
#define FUZZ_FRAME_RECORDS_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "vekbus/frame.h"

namespace fuzz {

// The line's bytes that the records make.
inline std::vector<uint8_t> LineBytes(const uint8_t* data, size_t size) {
  std::vector<uint8_t> line;
  size_t i = 0;
  while (i < size) {
    const uint8_t head = data[i++];
    const size_t n = head & 0x3F;
    if (head & 0x80) {
      for (size_t k = 0; k < n && i < size; ++k) line.push_back(data[i++]);
      continue;
    }
    vekbus::Frame f;
    f.reply = head & 0x40;
    f.len = static_cast<uint8_t>(n > vekbus::kMaxPayload ? vekbus::kMaxPayload : n);
    if (size - i < 3u + f.len) {
      line.insert(line.end(), data + i, data + size);
      break;
    }
    f.addr = data[i++];
    f.seq = data[i++];
    f.cmd = data[i++];
    for (int k = 0; k < f.len; ++k) f.payload[k] = data[i++];
    uint8_t bytes[vekbus::kMaxFrameBytes];
    line.insert(line.end(), bytes, bytes + vekbus::EncodeFrame(f, bytes));
  }
  return line;
}

// The record that makes exactly this frame (the inverse of LineBytes), for seeds.
inline void AppendRecord(std::vector<uint8_t>& out, const vekbus::Frame& f) {
  out.push_back(static_cast<uint8_t>((f.reply ? 0x40 : 0) | f.len));
  out.push_back(f.addr);
  out.push_back(f.seq);
  out.push_back(f.cmd);
  out.insert(out.end(), f.payload, f.payload + f.len);
}

}  // namespace fuzz

#endif
