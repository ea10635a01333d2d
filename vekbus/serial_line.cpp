// POSIX serial device: termios, exclusive open, poll() with deadlines.
#include "vekbus/serial_line.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vekbus {

namespace {

// B0 doubles as the "unknown rate" answer. In termios it means hang up, so MakeRawLine turns it
// away before it can be set as a speed.
speed_t SpeedOf(unsigned baud) {
  switch (baud) {
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    case 460800: return B460800;
    case 921600: return B921600;
    default: return B0;
  }
}

// USB adapters hold received bytes up to 16 ms unless asked not to; not every driver can.
void AskLowLatency(int fd) {
  serial_struct s{};
  // Failure is ignored here: the line works without the flag, replies only reach us later.
  if (ioctl(fd, TIOCGSERIAL, &s) == 0) {
    s.flags |= ASYNC_LOW_LATENCY;
    ioctl(fd, TIOCSSERIAL, &s);
  }
}

}  // namespace

bool MakeRawLine(int fd, unsigned baud) {
  const speed_t speed = SpeedOf(baud);
  if (speed == B0) {
    // No system call has failed at this point, so errno is set by hand; open() builds its message
    // from it.
    errno = EINVAL;
    return false;
  }
  termios t{};
  if (tcgetattr(fd, &t) != 0) return false;
  cfmakeraw(&t);
  // The size field is cleared before CS8 goes in, since CS8 is a pattern within CSIZE. CLOCAL
  // ignores the modem lines and CREAD turns the receiver on.
  t.c_cflag &= ~(CSTOPB | PARENB | CRTSCTS | CSIZE);
  t.c_cflag |= CS8 | CLOCAL | CREAD;
  t.c_iflag &= ~(IXON | IXOFF | IXANY);
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  cfsetispeed(&t, speed);
  cfsetospeed(&t, speed);
  return tcsetattr(fd, TCSANOW, &t) == 0;
}

// fd_ is set only after every required step has succeeded, so a failed open leaves the object
// closed, even if it held another device before.
bool SerialLine::open(const char* path, unsigned baud, std::string& error) {
  close();
  // O_NONBLOCK keeps the open from waiting for a carrier, and later makes full or empty buffers
  // return EAGAIN, so that wait() alone decides how long to block.
  const int fd = ::open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = std::string(path) + ": " + std::strerror(errno);
    return false;
  }
  // flock keeps out a second console even for root, whom TIOCEXCL does not stop.
  int failure = 0;
  if (!isatty(fd)) failure = ENOTTY;
  else if (flock(fd, LOCK_EX | LOCK_NB) != 0) failure = errno == EWOULDBLOCK ? EBUSY : errno;
  else if (ioctl(fd, TIOCEXCL) != 0 || !MakeRawLine(fd, baud)) failure = errno;
  // The reason was copied out of errno because ::close may overwrite it.
  if (failure != 0) {
    ::close(fd);
    error = std::string(path) + ": " + (failure == ENOTTY ? "not a serial device" : std::strerror(failure));
    return false;
  }
  AskLowLatency(fd);
  tcflush(fd, TCIOFLUSH);
  fd_ = fd;
  return true;
}

void SerialLine::close() {
  if (fd_ < 0) return;
  // Exclusive mode belongs to the terminal, not to this descriptor, so it would outlast the close
  // if another process still had the device open.
  ioctl(fd_, TIOCNXCL);
  ::close(fd_);  // also releases the lock
  fd_ = -1;
}

void SerialLine::flushInput() {
  if (fd_ >= 0) tcflush(fd_, TCIFLUSH);
}

SerialLine::Io SerialLine::wait(short events, Deadline deadline) {
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // The cast drops the fraction, so one is added to keep poll from waking early: 2.7 ms left
    // becomes 2, then 3. With the deadline well past, poll only checks and returns.
    const int ms = left.count() < 0 ? 0 : static_cast<int>(left.count()) + 1;
    pollfd p{fd_, events, 0};
    const int n = poll(&p, 1, ms);
    if (n < 0) {
      // The time left is computed again on each pass, so signals do not stretch the deadline.
      if (errno == EINTR) continue;
      return Io::Gone;
    }
    if (n == 0) {
      if (std::chrono::steady_clock::now() >= deadline) return Io::Timeout;
      continue;
    }
    if (p.revents & (POLLERR | POLLNVAL)) return Io::Gone;
    // Tested before POLLHUP so that bytes which arrived ahead of a hang-up are still read.
    if (p.revents & events) return Io::Ok;
    if (p.revents & POLLHUP) return Io::Gone;
  }
}

// One deadline covers the whole buffer. On Timeout part of it may already have gone out; Ok means
// the system took the bytes, not that they have left the wire.
SerialLine::Io SerialLine::write(const uint8_t* data, int size, Deadline deadline) {
  if (fd_ < 0) return Io::Gone;
  int done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd_, data + done, static_cast<size_t>(size - done));
    if (n > 0) {
      done += static_cast<int>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) return Io::Gone;  // EIO, ENODEV, ENXIO: the device is gone
    const Io w = wait(POLLOUT, deadline);
    if (w != Io::Ok) return w;
  }
  return Io::Ok;
}

// Ok may bring fewer bytes than a frame, so the caller keeps reading with the same deadline and
// assembles them itself.
SerialLine::Io SerialLine::read(uint8_t* buf, int capacity, int& got, Deadline deadline) {
  got = 0;
  if (fd_ < 0) return Io::Gone;
  for (;;) {
    const Io w = wait(POLLIN, deadline);
    if (w != Io::Ok) return w;
    const ssize_t n = ::read(fd_, buf, static_cast<size_t>(capacity));
    if (n > 0) {
      got = static_cast<int>(n);
      return Io::Ok;
    }
    if (n == 0) return Io::Gone;  // end of file on a terminal: hung up
    if (errno != EINTR && errno != EAGAIN) return Io::Gone;
  }
}

}  // namespace vekbus
