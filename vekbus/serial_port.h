// The controller line on a serial device: each request becomes a frame, sent again (same
// sequence number and bytes, so the device runs it once) while its reply does not come,
// until the controller has been silent for the silence time and has missed as many tries
// as that time holds (so that a stall of this program is not taken for its silence). A
// device that has gone (unplugged adapter) fails every later command at once.
#ifndef VEKBUS_SERIAL_PORT_H
#define VEKBUS_SERIAL_PORT_H

#include <chrono>
#include <cstdint>
#include <string>

#include "vekbus/frame.h"
#include "vekbus/port.h"
#include "vekbus/serial_line.h"

namespace vekbus {

struct SerialTiming {
  int resendMarginMs = 20;  // added to an exchange's wire time before the request goes out
                            // again: the device's turnaround, the adapter's latency, the
                            // scheduler
  int silenceMs = 250;      // a controller that sent no valid frame for this long since the
                            // request first went out, and missed the tries this time holds,
                            // is given up (its watchdog stops it after 2 s)
};

class SerialPort : public Port {
 public:
  bool open(const char* path, unsigned baud, std::string& error);
  void close() { line_.close(); }
  bool isOpen() const { return line_.isOpen(); }

  void send(const Request& request, Exchange& out) override { out = exchange(request, silence(), 1); }
  // kProbeTries tries at most, one resend interval each (about 66 ms at 115200 baud): how
  // discovery asks an address that may be empty.
  static constexpr int kProbeTries = 3;
  void probe(const Request& request, Exchange& out) { out = exchange(request, Duration{}, kProbeTries); }

  bool gone() const { return gone_; }
  void setTiming(const SerialTiming& timing) { timing_ = timing; }
  const SerialTiming& timing() const { return timing_; }
  long exchanges() const { return exchanges_; }
  long resends() const { return resends_; }
  long silences() const { return silences_; }  // exchanges given up on a silent controller

 private:
  using Duration = std::chrono::steady_clock::duration;
  enum class Wait { Reply, Timeout, Gone };
  Exchange exchange(const Request& request, Duration silence, int leastTries);
  Wait awaitReply(const Frame& sent, uint8_t from, Deadline deadline, Exchange& ex);
  std::chrono::microseconds resendAfter(int requestBytes, bool replies) const;
  Duration silence() const { return std::chrono::milliseconds(timing_.silenceMs); }

  SerialLine line_;
  unsigned baud_ = 115200;
  SerialTiming timing_;
  bool gone_ = false;
  uint8_t seq_[256] = {};           // last sequence number sent to each address
  uint32_t pathPoints_[256] = {};   // points of the current path each controller took
  Deadline heard_[256] = {};        // when each address last sent a valid frame
  FrameParser parser_;
  long exchanges_ = 0, resends_ = 0, silences_ = 0;
};

}  // namespace vekbus

#endif
