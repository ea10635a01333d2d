// Wire time of a request and its reply on the controller line at 115200 baud, as
// docs/protocol.md frames them: 8 bytes plus payload each way (a reply carries 10), 10
// bits a byte, and the controller's 2 ms turnaround; the group start has no reply.
#ifndef TESTS_CORVANE_WIRE_TIME_H
#define TESTS_CORVANE_WIRE_TIME_H

#include <string>

namespace corvane_test {

inline int RequestPayloadBytes(const std::string& name, int npoints) {
  struct Size {
    const char* name;
    int bytes;
  };
  static const Size kSizes[] = {
      {"VekDefineStatus", 1}, {"ServoSetIoCtrl", 1}, {"ServoStopMotor", 1}, {"ServoSetGain", 14},
      {"ServoSetPhase", 12},  {"ServoLoadTraj", 14}, {"ServoSetHoming", 1}, {"ServoStartPathMode", 1},
  };
  if (name == "ServoAddPathpoints") return 7 + 4 * npoints;
  for (const Size& s : kSizes) {
    if (name == s.name) return s.bytes;
  }
  return 0;  // no-op, clear bits, reset home, init path
}

// answered: false for the group start without a leader.
inline double WireSeconds(const std::string& name, int npoints, bool answered) {
  constexpr double kByteSeconds = 10.0 / 115200;
  const double request = (8 + RequestPayloadBytes(name, npoints)) * kByteSeconds;
  return answered ? request + 0.002 + (8 + 10) * kByteSeconds : request;
}

}  // namespace corvane_test

#endif
