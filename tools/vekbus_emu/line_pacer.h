// The emulator's view of the wire's timing. A pseudo-terminal moves bytes at once; a real
// line moves one byte each 10 bits at the baud rate, one direction at a time (half duplex).
// The pacer gives each byte received the moment its last bit would arrive, and each byte to
// send the moment it would have left, after whatever occupies the line before it:
//
//   host writes ──> [received: byte, arrives at] ──> the device hunts frames at those times
//   device reply ─> [to send: byte, leaves at] ───> written to the line at those times
//
// With baud 0 nothing is paced: bytes are due the moment they are read or queued.
#ifndef TOOLS_VEKBUS_EMU_LINE_PACER_H
#define TOOLS_VEKBUS_EMU_LINE_PACER_H

#include <chrono>
#include <cstdint>

using PacerClock = std::chrono::steady_clock;
using PacerTime = PacerClock::time_point;

class LinePacer {
 public:
  static constexpr int kCapacity = 4096;  // bytes held each way

  explicit LinePacer(unsigned baud);

  // Wire time of one byte (zero when not pacing).
  PacerClock::duration byteTime() const { return byteTime_; }

  // Room for this many more received bytes (read no more than that from the line).
  int receiveRoom() const { return kCapacity - in_.count; }
  // Bytes read from the line at `now`: each arrives one byte time after the one before it,
  // and none before the line is free.
  void received(const uint8_t* bytes, int n, PacerTime now);
  // The next received byte whose time has come, and that time.
  bool nextArrived(PacerTime now, uint8_t& byte, PacerTime& arrivedAt);

  // Queues bytes to send, the first leaving no sooner than `earliest`; false (nothing
  // queued) when they do not fit.
  bool send(const uint8_t* bytes, int n, PacerTime earliest);
  // The bytes to send whose time has come: a run of `count` bytes at `data`; consumed
  // with sent().
  int dueToSend(PacerTime now, const uint8_t*& data) const;
  void sent(int n);
  bool sending() const { return out_.count > 0; }

  // When the next byte either way is due; PacerTime::max() when none waits.
  PacerTime nextDue() const;

 private:
  struct Queue {
    uint8_t byte[kCapacity];
    PacerTime due[kCapacity];
    int head = 0, count = 0;
    void push(uint8_t b, PacerTime t);
    void pop(int n);
  };
  PacerTime nextSlot(PacerTime from);

  PacerClock::duration byteTime_{};
  PacerTime lineFree_{};  // the moment the last byte queued either way is through
  Queue in_, out_;
};

#endif
