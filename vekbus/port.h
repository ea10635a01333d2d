// What goes between the C interface and an open port: one request, one reply.
// A port is the simulated network today; a serial line implements the same interface.
#ifndef VEKBUS_PORT_H
#define VEKBUS_PORT_H

#include <cstdint>

namespace vekbus {

enum class Op : uint8_t {
  NoOp,
  DefineStatus,
  SetIoCtrl,
  StopMotor,
  ClearBits,
  SetGain,
  SetPhase,
  LoadTraj,
  SetHoming,
  ResetRelHome,
  InitPath,
  AddPathpoints,
  StartPathMode,
};

// The library call that sends the command, as the trace names it.
const char* OpName(Op op);

constexpr int kMaxArgs = 10;

struct Request {
  Op op = Op::NoOp;
  uint8_t addr = 0;        // controller, or the group address for StartPathMode
  int nargs = 0;           // arguments after the address, in call order
  int32_t args[kMaxArgs] = {};
  int npoints = 0;         // AddPathpoints only
  const int32_t* points = nullptr;
};

// The status data every reply carries.
struct Reply {
  uint8_t stat = 0;
  uint8_t aux = 0;
  int32_t pos = 0;
  int16_t perror = 0;
  uint8_t npoints = 0;
};

// Outcome of one exchange: whether the command was accepted and whether a reply came
// back (a group command without a leader is accepted but answered by nobody).
struct Exchange {
  bool accepted = false;
  bool replied = false;
  uint8_t replyFrom = 0;  // the controller whose status the reply carries
  Reply reply;
};

class Port {
 public:
  virtual ~Port() = default;
  // Carries out one exchange and tells how it went in out (every field set).
  virtual void send(const Request& request, Exchange& out) = 0;
};

}  // namespace vekbus

#endif
