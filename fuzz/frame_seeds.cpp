// Writes the seed inputs of the line's fuzz targets (as the records of fuzz/frame_records.h),
// made by the line's own encoder so that they stay valid frames: a request and a reply of
// every command, and a short session.
//   frame_seeds DIR   (writes DIR/frame_hunter, DIR/host_replies and DIR/controller_node)
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/frame_records.h"
#include "vekbus/frame.h"
#include "vekbus/port.h"
#include "vekbus/vekbus.h"
#include "vekbus/wire.h"

using namespace vekbus;
using Bytes = std::vector<uint8_t>;

namespace {

const int32_t kPoints[VEK_MAX_BATCH] = {-70000, -1, 0, 1, 2000, 4000, 123456};

Request Make(Op op, uint8_t addr, std::initializer_list<int32_t> args, int npoints = 0) {
  Request r;
  r.op = op;
  r.addr = addr;
  for (int32_t a : args) r.args[r.nargs++] = a;
  r.npoints = npoints;
  r.points = kPoints;
  return r;
}

// One request of every command to controller 1 (a path batch of 7 and of 1 point, a group
// start without and with a leader).
std::vector<Request> EveryRequest() {
  return {
      Make(Op::NoOp, 1, {}),
      Make(Op::DefineStatus, 1, {0xC9}),
      Make(Op::SetIoCtrl, 1, {24}),
      Make(Op::StopMotor, 1, {5}),
      Make(Op::ClearBits, 1, {}),
      Make(Op::SetGain, 1, {100, 1000, 0, 0, 255, 0, 4000, 1, 0}),
      Make(Op::SetPhase, 1, {0, 0, 170}),
      Make(Op::LoadTraj, 1, {0x93, 4000, 65536 * 4, 343, 0}),
      Make(Op::SetHoming, 1, {0x21}),
      Make(Op::ResetRelHome, 1, {}),
      Make(Op::InitPath, 1, {}),
      Make(Op::AddPathpoints, 1, {7, 30}, 7),
      Make(Op::AddPathpoints, 1, {1, 120}, 1),
      Make(Op::StartPathMode, VEK_GROUP_ALL, {0}),
      Make(Op::StartPathMode, VEK_GROUP_ALL, {1}),
      Make(Op::StartPathMode, 1, {1}),
  };
}

void Append(Bytes& out, const Frame& f) { fuzz::AppendRecord(out, f); }

void Write(const std::string& dir, const std::string& name, const Bytes& bytes) {
  mkdir(dir.c_str(), 0755);
  const std::string path = dir + "/" + name;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    std::perror(path.c_str());
    return;
  }
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

Reply SomeStatus() { return Reply{0x01, 0x04, -12345, -3, 17}; }

// What the console sends to run one short path on three controllers.
Bytes Session() {
  Bytes out;
  uint8_t seq = 1;
  uint32_t taken[4] = {};
  auto send = [&](const Request& r) {
    Append(out, EncodeRequest(r, seq++, taken[r.addr & 3]));
    if (r.op == Op::AddPathpoints) taken[r.addr & 3] += static_cast<uint32_t>(r.npoints);
  };
  for (uint8_t a = 1; a <= 3; ++a) {
    send(Make(Op::StopMotor, a, {5}));
    send(Make(Op::LoadTraj, a, {0x84, 0, 0, 343, 0}));
  }
  send(Make(Op::LoadTraj, 1, {0x93, 4000, 65536 * 4, 343, 0}));
  for (uint8_t a = 1; a <= 3; ++a) send(Make(Op::StopMotor, a, {1}));
  for (uint8_t a = 1; a <= 3; ++a) send(Make(Op::InitPath, a, {}));
  for (int batch = 0; batch < 2; ++batch) {
    for (uint8_t a = 1; a <= 3; ++a) send(Make(Op::AddPathpoints, a, {7, 30}, 7));
  }
  send(Make(Op::StartPathMode, VEK_GROUP_ALL, {0}));
  for (uint8_t a = 1; a <= 3; ++a) send(Make(Op::NoOp, a, {}));
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: frame_seeds DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  mkdir(dir.c_str(), 0755);
  int n = 0;
  for (const Request& r : EveryRequest()) {
    const std::string name = "cmd" + std::to_string(n++);
    const Frame request = EncodeRequest(r, 7, 0);
    Bytes device;
    Append(device, request);
    Write(dir + "/controller_node", name, device);

    // The hunter: a frame of each kind before the trailing one, both ways.
    Bytes hunter{static_cast<uint8_t>(n * 19)};
    Append(hunter, request);
    Append(hunter, EncodeReply(1, 7, request.cmd, SomeStatus(), Outcome::Accepted));
    Write(dir + "/frame_hunter", name, hunter);

    // The host: address 1, the command's own code as sequence number, its reply.
    const uint8_t op = static_cast<uint8_t>(request.cmd - 1);
    Bytes host{0, op};
    Append(host, EncodeReply(1, op, request.cmd, SomeStatus(), Outcome::Accepted));
    Append(host, EncodeReply(1, static_cast<uint8_t>(op + 1), request.cmd, SomeStatus(), Outcome::RefusedFull));
    Write(dir + "/host_replies", name, host);
  }
  Write(dir + "/controller_node", "session", Session());
  // The simulated plant's own command: a home switch placed below count -500.
  Frame place;
  place.addr = 1;
  place.seq = 7;
  place.cmd = 14;
  place.len = 5;
  place.payload[0] = 0x01;
  Put32(place.payload + 1, static_cast<uint32_t>(-500));
  Bytes placeSwitch;
  Append(placeSwitch, place);
  Write(dir + "/controller_node", "cmd14", placeSwitch);
  return 0;
}
