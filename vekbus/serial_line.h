// One serial device opened for the controller line: raw 8N1, no controlling terminal,
// exclusive (a second opener is told "busy"), reads and writes bounded by deadlines.
#ifndef VEKBUS_SERIAL_LINE_H
#define VEKBUS_SERIAL_LINE_H

#include <chrono>
#include <cstdint>
#include <string>

namespace vekbus {

using Deadline = std::chrono::steady_clock::time_point;

class SerialLine {
 public:
  enum class Io { Ok, Timeout, Gone };

  SerialLine() = default;
  SerialLine(const SerialLine&) = delete;
  SerialLine& operator=(const SerialLine&) = delete;
  ~SerialLine() { close(); }

  // False with the reason in `error` ("<path>: <the system's words>").
  bool open(const char* path, unsigned baud, std::string& error);
  void close();
  bool isOpen() const { return fd_ >= 0; }

  void flushInput();
  Io write(const uint8_t* data, int size, Deadline deadline);
  // Reads what is there (at least one byte) before the deadline.
  Io read(uint8_t* buf, int capacity, int& got, Deadline deadline);

 private:
  Io wait(short events, Deadline deadline);

  int fd_ = -1;
};

// Configures an open terminal as the line wants it (raw, 8N1, no flow control) at baud;
// false with errno set when it is no terminal or the rate is not one it knows.
bool MakeRawLine(int fd, unsigned baud);

}  // namespace vekbus

#endif
