// Frames of the controller line, both ways:
//
//   sync  address  control  length  sequence  command  payload (length bytes)  CRC lo  CRC hi
//   0xA5  1..255   bit 7 =  0..48                                              over address..payload
//                  reply
//
// A receiver finds frames by hunting the sync byte and accepting only a frame whose CRC
// holds; anything else is dropped one byte at a time, so garbage and cut frames cost at most
// the frames they overlap. Shared by the controllers and the host's serial port.
#ifndef CONTROLLER_CORE_FRAME_H
#define CONTROLLER_CORE_FRAME_H

#include <stddef.h>
#include <stdint.h>

namespace ctl {

constexpr uint8_t kFrameSync = 0xA5;
constexpr uint8_t kControlReply = 0x80;
constexpr int kFrameHeaderBytes = 6;  // sync, address, control, length, sequence, command
constexpr int kFrameCrcBytes = 2;
constexpr int kMaxPayload = 48;
constexpr int kMaxFrameBytes = kFrameHeaderBytes + kMaxPayload + kFrameCrcBytes;

// CRC-16/CCITT-FALSE: polynomial 0x1021, initial 0xFFFF, no reflection, no final XOR.
uint16_t Crc16(const uint8_t* data, size_t size, uint16_t crc = 0xFFFF);

struct Frame {
  uint8_t addr = 0;
  bool reply = false;
  uint8_t seq = 0;
  uint8_t cmd = 0;
  uint8_t len = 0;
  uint8_t payload[kMaxPayload] = {};
};

// Writes the frame into out (room for kMaxFrameBytes); returns its size in bytes.
int EncodeFrame(const Frame& frame, uint8_t* out);

// Collects received bytes and hands out each frame whose CRC holds.
class FrameParser {
 public:
  // Takes one byte; true when it completed a valid frame, then in frame(). The frame's CRC
  // is in crc() (a repeated request is known by its sequence number and CRC).
  bool push(uint8_t byte);
  const Frame& frame() const { return frame_; }
  uint16_t crc() const { return crc_; }
  void clear() { size_ = 0; }
  long dropped() const { return dropped_; }  // bytes skipped while hunting

 private:
  int candidateSize(int at) const;
  bool takeEmbedded();
  bool tryFrame(int at);
  void consume(int n);
  void dropFirst();

  uint8_t buf_[kMaxFrameBytes] = {};
  int size_ = 0;
  Frame frame_;
  uint16_t crc_ = 0;
  long dropped_ = 0;
};

// Little-endian payload fields.
inline void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t Get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace ctl

#endif
