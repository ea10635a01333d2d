// Byte timing of the emulated wire.
#include "tools/vekbus_emu/line_pacer.h"

#include <algorithm>

namespace {
// Books every byte a slot on one simulated wire and hands it over once the caller's clock reaches
// the end of that slot. Both directions draw slots from the shared lineFree_, so a reply waits
// behind request bytes still arriving. Due times never decrease within a queue, so checking its
// head is enough.
constexpr int kBitsPerByte = 10;  // start, 8 data, stop
}

LinePacer::LinePacer(unsigned baud)
    : byteTime_(baud ? std::chrono::duration_cast<PacerClock::duration>(
                           std::chrono::duration<double>(static_cast<double>(kBitsPerByte) / baud))
                     : PacerClock::duration::zero()) {}

void LinePacer::Queue::push(uint8_t b, PacerTime t) {
  const int at = (head + count) % kCapacity;
  byte[at] = b;
  due[at] = t;
  ++count;
}

void LinePacer::Queue::pop(int n) {
  head = (head + n) % kCapacity;
  count -= n;
}

// The moment a byte started no sooner than `from` is through the line.
PacerTime LinePacer::nextSlot(PacerTime from) {
  // At 9600 baud a slot is about 1.04 ms: with the line free at 5 ms, a byte offered at 3 ms is
  // through at about 6.04 ms.
  lineFree_ = std::max(from, lineFree_) + byteTime_;
  return lineFree_;
}

void LinePacer::received(const uint8_t* bytes, int n, PacerTime now) {
  n = std::min(n, receiveRoom());
  for (int i = 0; i < n; ++i) in_.push(bytes[i], nextSlot(now));
}

bool LinePacer::nextArrived(PacerTime now, uint8_t& byte, PacerTime& arrivedAt) {
  if (in_.count == 0 || in_.due[in_.head] > now) return false;
  byte = in_.byte[in_.head];
  arrivedAt = in_.due[in_.head];
  in_.pop(1);
  return true;
}

bool LinePacer::send(const uint8_t* bytes, int n, PacerTime earliest) {
  if (n > kCapacity - out_.count) return false;
  for (int i = 0; i < n; ++i) out_.push(bytes[i], nextSlot(i == 0 ? earliest : lineFree_));
  return true;
}

int LinePacer::dueToSend(PacerTime now, const uint8_t*& data) const {
  data = out_.byte + out_.head;
  // The run ends where the ring wraps: with head 4090 and ten bytes due, this call gives six and
  // the next, after sent(6), four.
  const int contiguous = std::min(out_.count, kCapacity - out_.head);
  int n = 0;
  while (n < contiguous && out_.due[out_.head + n] <= now) ++n;
  return n;
}

void LinePacer::sent(int n) { out_.pop(n); }

PacerTime LinePacer::nextDue() const {
  PacerTime t = PacerTime::max();
  if (in_.count) t = std::min(t, in_.due[in_.head]);
  if (out_.count) t = std::min(t, out_.due[out_.head]);
  return t;
}
