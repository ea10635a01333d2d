// Request, reply, repeat over the serial line.
//
//   first try ──resend interval──> same bytes again ──> ... ──> the reply to any of them
//   └──────────── the controller silent for the silence time: given up ─────────────┘
//                 (and only once it has missed as many tries as that time holds)
//
// Every try carries the same sequence number and bytes, so a controller that took an
// earlier one answers from its kept reply and runs nothing twice; a late reply to an
// earlier try is the answer too.
#include "vekbus/serial_port.h"

#include <algorithm>

#include "vekbus/vekbus.h"
#include "vekbus/wire.h"

namespace vekbus {

namespace {
constexpr int kBitsPerByte = 10;  // start, 8 data, stop
// A controller that keeps sending valid frames that answer nothing (another program on
// the line, a confused device) ends the exchange after this many silence times.
constexpr int kMostSilences = 4;
}  // namespace

bool SerialPort::open(const char* path, unsigned baud, std::string& error) {
  gone_ = false;
  baud_ = baud;
  parser_.clear();
  // Sequence numbers start where no earlier session left them, so that a device's stored
  // reply is never taken for the answer to a new request.
  const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  for (int a = 0; a < 256; ++a) {
    seq_[a] = static_cast<uint8_t>((now >> 4) + a * 37);
    pathPoints_[a] = 0;
    heard_[a] = Deadline{};
  }
  return line_.open(path, baud, error);
}

std::chrono::microseconds SerialPort::resendAfter(int requestBytes, bool replies) const {
  const int bytes = requestBytes + (replies ? kReplyFrameBytes : 0);
  const auto wire = static_cast<long>(1e6 * bytes * kBitsPerByte / baud_);
  return std::chrono::microseconds(wire + 1000L * timing_.resendMarginMs);
}

// silence: how long the controller may stay silent before the request is given up, but
// never less than leastTries resend intervals.
Exchange SerialPort::exchange(const Request& r, Duration silence, int leastTries) {
  if (gone_ || !line_.isOpen()) return Exchange{};
  ++exchanges_;
  const uint8_t seq = ++seq_[r.addr];
  const Frame frame = EncodeRequest(r, seq, pathPoints_[r.addr]);
  uint8_t bytes[kMaxFrameBytes];
  const int size = EncodeFrame(frame, bytes);
  const bool group = r.op == Op::StartPathMode;
  const auto from = static_cast<uint8_t>(group ? r.args[0] : r.addr);
  const bool replies = !(group && from == 0);

  line_.flushInput();  // whatever came before belongs to no question of ours
  parser_.clear();
  const Deadline first = std::chrono::steady_clock::now();
  const Duration interval = resendAfter(size, replies);
  const Duration window = std::max(silence, leastTries * interval);
  const Deadline latest = first + kMostSilences * window;
  // The tries the window holds: the controller is given up only once it has missed that
  // many, so that time in which this program did not run (a stalled computer) is never
  // taken for the controller's silence.
  const auto tries = static_cast<int>(std::max<Duration::rep>(1, window / interval));
  for (int attempt = 0;; ++attempt) {
    const Deadline now = std::chrono::steady_clock::now();
    const Deadline giveUp = std::min(std::max(first, heard_[from]) + window, latest);
    if (attempt >= tries && now >= giveUp) break;
    if (attempt > 0) ++resends_;
    const SerialLine::Io w = line_.write(bytes, size, now + interval);
    if (w == SerialLine::Io::Gone) {
      gone_ = true;
      return Exchange{};
    }
    if (w == SerialLine::Io::Timeout) continue;  // the line took no bytes in time: again
    Exchange ex;
    if (!replies) {
      ex.accepted = true;  // nobody answers a group start without a leader
      return ex;
    }
    // The reply's time runs from when the request went out; the last try ends at giveUp.
    const Deadline sent = std::chrono::steady_clock::now();
    const Deadline resend = sent < giveUp ? std::min(sent + interval, giveUp) : sent + interval;
    const Wait got = awaitReply(frame, from, resend, ex);
    if (got == Wait::Gone) {
      gone_ = true;
      return Exchange{};
    }
    if (got == Wait::Reply) {
      if (r.op == Op::InitPath && ex.accepted) pathPoints_[r.addr] = 0;
      if (r.op == Op::AddPathpoints && ex.accepted) pathPoints_[r.addr] += static_cast<uint32_t>(r.npoints);
      return ex;
    }
  }
  ++silences_;
  return Exchange{};
}

// Frames that are not the answer to this very request (an adapter's echo, a late reply to
// an earlier request, another device's) are passed over; any valid frame from the
// controller asked shows it is still there.
SerialPort::Wait SerialPort::awaitReply(const Frame& sent, uint8_t from, Deadline deadline, Exchange& ex) {
  uint8_t buf[64];
  for (;;) {
    int got = 0;
    const SerialLine::Io io = line_.read(buf, sizeof buf, got, deadline);
    if (io == SerialLine::Io::Gone) return Wait::Gone;
    if (io == SerialLine::Io::Timeout) return Wait::Timeout;
    for (int i = 0; i < got; ++i) {
      if (!parser_.push(buf[i])) continue;
      const Frame& f = parser_.frame();
      if (!f.reply || f.addr != from) continue;
      heard_[from] = std::chrono::steady_clock::now();
      if (f.seq != sent.seq || f.cmd != sent.cmd) continue;
      Outcome outcome;
      if (!DecodeReply(f, ex.reply, outcome)) continue;
      ex.replied = true;
      ex.replyFrom = from;
      ex.accepted = outcome == Outcome::Accepted;
      return Wait::Reply;
    }
  }
}

}  // namespace vekbus
