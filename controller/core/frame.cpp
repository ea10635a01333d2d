// Frame encoding, CRC and the receiver's frame hunt.
#include "controller/core/frame.h"

namespace ctl {

namespace {

void Copy(uint8_t* to, const uint8_t* from, int n) {
  for (int i = 0; i < n; ++i) to[i] = from[i];
}

}  // namespace

uint16_t Crc16(const uint8_t* data, size_t size, uint16_t crc) {
  for (size_t i = 0; i < size; ++i) {
    crc ^= static_cast<uint16_t>(data[i] << 8);
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ 0x1021) : static_cast<uint16_t>(crc << 1);
    }
  }
  return crc;
}

int EncodeFrame(const Frame& f, uint8_t* out) {
  const int len = f.len > kMaxPayload ? kMaxPayload : f.len;
  out[0] = kFrameSync;
  out[1] = f.addr;
  out[2] = f.reply ? kControlReply : 0;
  out[3] = static_cast<uint8_t>(len);
  out[4] = f.seq;
  out[5] = f.cmd;
  Copy(out + kFrameHeaderBytes, f.payload, len);
  const int body = kFrameHeaderBytes + len;
  Put16(out + body, Crc16(out + 1, static_cast<size_t>(body - 1)));
  return body + kFrameCrcBytes;
}

// A candidate starts at a sync byte with a plausible header. When it is still incomplete,
// a frame hidden inside it (after garbage that looked like a long header) may end at this
// byte: it is taken at once rather than after the false candidate has run its length.
bool FrameParser::push(uint8_t byte) {
  buf_[size_++] = byte;
  while (size_ > 0) {
    const int total = candidateSize(0);
    if (total < 0) {
      dropFirst();
      continue;
    }
    if (total == 0 || size_ < total) return takeEmbedded();
    if (tryFrame(0)) {
      consume(total);
      return true;
    }
    dropFirst();  // a false sync or a damaged frame: hunt from the next byte
  }
  return false;
}

// Size of the frame whose header starts at `at`: -1 when no frame of ours starts there, 0
// when the header is not complete yet.
int FrameParser::candidateSize(int at) const {
  if (buf_[at] != kFrameSync) return -1;
  if (size_ - at < kFrameHeaderBytes) return 0;
  if ((buf_[at + 2] & ~kControlReply) || buf_[at + 3] > kMaxPayload) return -1;
  return kFrameHeaderBytes + buf_[at + 3] + kFrameCrcBytes;
}

bool FrameParser::takeEmbedded() {
  for (int at = 1; at + kFrameHeaderBytes + kFrameCrcBytes <= size_; ++at) {
    if (candidateSize(at) == size_ - at && tryFrame(at)) {
      dropped_ += at;
      size_ = 0;
      return true;
    }
  }
  return false;
}

bool FrameParser::tryFrame(int at) {
  const uint8_t* b = buf_ + at;
  const int len = b[3];
  const int body = kFrameHeaderBytes + len;
  const uint16_t crc = Crc16(b + 1, static_cast<size_t>(body - 1));
  if (crc != Get16(b + body)) return false;
  frame_.addr = b[1];
  frame_.reply = b[2] & kControlReply;
  frame_.seq = b[4];
  frame_.cmd = b[5];
  frame_.len = static_cast<uint8_t>(len);
  Copy(frame_.payload, b + kFrameHeaderBytes, len);
  crc_ = crc;
  return true;
}

void FrameParser::consume(int n) {
  Copy(buf_, buf_ + n, size_ - n);
  size_ -= n;
}

void FrameParser::dropFirst() {
  Copy(buf_, buf_ + 1, size_ - 1);
  --size_;
  ++dropped_;
}

}  // namespace ctl
