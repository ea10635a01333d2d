// The controller line on a serial device: each request becomes a frame, answered within
// its timeout or sent again (same sequence number, so the device runs it once), at most
// twice more. A device that has gone (unplugged adapter) fails every later command at once.
#ifndef VEKBUS_SERIAL_PORT_H
#define VEKBUS_SERIAL_PORT_H

#include <cstdint>
#include <string>

#include "vekbus/frame.h"
#include "vekbus/port.h"
#include "vekbus/serial_line.h"

namespace vekbus {

struct SerialTiming {
  int marginMs = 30;   // added to an exchange's wire time: the device's turnaround, the
                       // adapter's latency, the scheduler
  int retries = 2;     // sends after the first
};

class SerialPort : public Port {
 public:
  bool open(const char* path, unsigned baud, std::string& error);
  void close() { line_.close(); }
  bool isOpen() const { return line_.isOpen(); }

  void send(const Request& request, Exchange& out) override { out = exchange(request); }

  bool gone() const { return gone_; }
  void setTiming(const SerialTiming& timing) { timing_ = timing; }
  const SerialTiming& timing() const { return timing_; }
  long exchanges() const { return exchanges_; }
  long resends() const { return resends_; }

 private:
  enum class Wait { Reply, Timeout, Gone };
  Exchange exchange(const Request& request);
  Wait awaitReply(const Frame& sent, uint8_t from, Deadline deadline, Exchange& ex);
  std::chrono::microseconds timeoutOf(int requestBytes, bool replies) const;

  SerialLine line_;
  unsigned baud_ = 115200;
  SerialTiming timing_;
  bool gone_ = false;
  uint8_t seq_[256] = {};           // last sequence number sent to each address
  uint32_t pathPoints_[256] = {};   // points of the current path each controller took
  FrameParser parser_;
  long exchanges_ = 0, resends_ = 0;
};

}  // namespace vekbus

#endif
