// The library's C interface: each command becomes a request to the open port; the reply
// is kept per address for the readers. Messages go to the installed handler.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include <string>

#include "vekbus/port.h"
#include "vekbus/serial_port.h"
#include "vekbus/sim_network.h"
#include "vekbus/vekbus.h"

namespace vekbus {

// Keeps one open port, real or simulated, behind a set of C calls. VekInit chooses the port and
// counts the controllers; after that each command is packed into a Request and passes through
// Send, which files the reply in g_known and reports failures. The getters only read g_known and
// cause no traffic, so their values are as old as the last reply from that address. All state is
// global and has no lock here, so calls must not overlap.
const char* OpName(Op op) {
  switch (op) {
    case Op::NoOp: return "VekNoOp";
    case Op::DefineStatus: return "VekDefineStatus";
    case Op::SetIoCtrl: return "ServoSetIoCtrl";
    case Op::StopMotor: return "ServoStopMotor";
    case Op::ClearBits: return "ServoClearBits";
    case Op::SetGain: return "ServoSetGain";
    case Op::SetPhase: return "ServoSetPhase";
    case Op::LoadTraj: return "ServoLoadTraj";
    case Op::SetHoming: return "ServoSetHoming";
    case Op::ResetRelHome: return "ServoResetRelHome";
    case Op::InitPath: return "ServoInitPath";
    case Op::AddPathpoints: return "ServoAddPathpoints";
    case Op::StartPathMode: return "ServoStartPathMode";
  }
  return "?";
}

namespace {

// What the library knows of one address: the last reply and the bytes last sent that
// the controller cannot report back.
struct Known {
  // Overwritten by each reply, whereas the bytes below change only when their own command is
  // accepted.
  Reply reply;
  uint8_t stopCtrl = 0, ioCtrl = 0, statItems = 0;
};

Port* g_port = nullptr;
SerialPort g_serial;
std::string g_lastError;
Known g_known[256];
bool g_errorPrinting = true;
VekMessageHandler g_handler = nullptr;
void* g_handlerUser = nullptr;
bool g_initCalled = false;     // a VekInit has been made: from then on, no port means shut down
long g_callsAfterShutdown = 0;

// Before each controller call: false when no network is open, counted once a VekInit has been made.
bool NetworkOpen() {
  if (g_port) return true;
  if (g_initCalled) ++g_callsAfterShutdown;
  return false;
}

// The text may sit in a caller's local buffer, as in Send, so a handler that keeps it must copy
// it.
void Message(const char* text, int isError) {
  if (g_handler) {
    g_handler(text, isError, g_handlerUser);
  } else {
    std::fprintf(stderr, "%s\n", text);
  }
}

void ReportError(const char* text) {
  if (g_errorPrinting) Message(text, 1);
}

void Forget() {
  for (Known& k : g_known) k = Known{};
}

Request Make(Op op, uint8_t addr, std::initializer_list<int32_t> args) {
  Request r;
  r.op = op;
  r.addr = addr;
  // ServoSetGain passes the longest list, nine values; args must have room for them.
  for (int32_t a : args) r.args[r.nargs++] = a;
  return r;
}

// Sends a request; 1 when the controller accepted it. Before VekInit nothing is open and
// every command fails quietly: there is no controller to name.
int Send(const Request& r) {
  if (!NetworkOpen()) return 0;
  Exchange ex;
  g_port->send(r, ex);
  if (ex.replied) g_known[ex.replyFrom].reply = ex.reply;
  if (!ex.accepted) {
    char text[96];
    std::snprintf(text, sizeof text, ex.replied ? "Controller %u refused %s" : "No reply from controller %u to %s",
                  static_cast<unsigned>(r.addr), OpName(r.op));
    ReportError(text);
  }
  return ex.accepted ? 1 : 0;
}

int Send(Op op, uint8_t addr, std::initializer_list<int32_t> args = {}) {
  return Send(Make(op, addr, args));
}

// "no controller answered" or "controllers answered at addresses 1, 2" (then " on PORT").
template <typename AddrOf>
std::string AnsweredText(int count, AddrOf addrOf, const char* port) {
  std::string text = count == 0 ? "no controller answered" : count == 1 ? "a controller answered at address "
                                                                        : "controllers answered at addresses ";
  // addrOf is called with 1 to count, not from 0. Addresses 1 and 3 on PORT give "controllers
  // answered at addresses 1, 3 on PORT".
  for (int i = 0; i < count; ++i) text += (i ? ", " : "") + std::to_string(addrOf(i + 1));
  if (*port) text += std::string(" on ") + port;
  return text;
}

// Controllers are looked for at addresses 1 to kProbeLast; the console needs kWanted.
constexpr int kProbeLast = 8;
constexpr int kWanted = 3;

// One sweep over every address with one try each, so an empty address costs one resend
// interval; then, while fewer than kWanted have answered (a reply lost on a noisy line),
// sweeps over the silent addresses until each has been asked for the silence time.
int Discover(const char* port) {
  using Clock = std::chrono::steady_clock;
  const Clock::duration silence = std::chrono::milliseconds(g_serial.timing().silenceMs);
  bool answered[kProbeLast + 1] = {};
  Clock::duration asked[kProbeLast + 1] = {};
  int count = 0;
  auto ask = [&](int addr) {
    const Clock::time_point start = Clock::now();
    Exchange ex;
    g_serial.probe(Make(Op::NoOp, static_cast<uint8_t>(addr), {}), ex);
    asked[addr] += Clock::now() - start;
    if (!ex.replied) return;
    answered[addr] = true;
    g_known[addr].reply = ex.reply;
    ++count;
  };
  for (int addr = 1; addr <= kProbeLast && !g_serial.gone(); ++addr) ask(addr);
  for (bool sweep = true; sweep && count < kWanted && !g_serial.gone();) {
    sweep = false;
    for (int addr = 1; addr <= kProbeLast && count < kWanted && !g_serial.gone(); ++addr) {
      if (answered[addr] || asked[addr] >= silence) continue;
      ask(addr);
      sweep = true;
    }
  }
  uint8_t found[kProbeLast];
  count = 0;
  for (int addr = 1; addr <= kProbeLast; ++addr) {
    if (answered[addr]) found[count++] = static_cast<uint8_t>(addr);
  }
  if (g_serial.gone()) g_lastError = std::string(port) + ": the device went away";
  else if (count != kWanted) g_lastError = AnsweredText(count, [&](int i) { return int{found[i - 1]}; }, port);
  return count;
}

}  // namespace
}  // namespace vekbus

using namespace vekbus;

extern "C" {

int VekInit(const char* port, unsigned int baud) {
  VekShutdown();
  g_initCalled = true;
  g_lastError.clear();
  if (!port || !*port || baud == 0) {
    g_lastError = "no port named";
    return 0;
  }
  if (std::strcmp(port, "SIM") == 0) {
    g_port = &TheSimNetwork();
    const int count = TheSimNetwork().open(SimCurrentConfig(), baud);
    if (count != 3) g_lastError = AnsweredText(count, [](int a) { return a; }, "");
    return count;
  }
  if (!g_serial.open(port, baud, g_lastError)) {
    ReportError(g_lastError.c_str());
    return 0;
  }
  g_port = &g_serial;
  const int count = Discover(port);
  if (count == 0) VekShutdown();  // nobody to shut down later: the line is free at once
  return count;
}

void VekShutdown(void) {
  TheSimNetwork().close();
  g_serial.close();
  g_port = nullptr;
  // Without this, the getters would go on showing the previous session's positions and status.
  Forget();
}

const char* VekLastError(void) { return g_lastError.c_str(); }

long VekCallsAfterShutdown(void) { return g_callsAfterShutdown; }

void ErrorPrinting(int on) { g_errorPrinting = on != 0; }

void VekSetMessageHandler(VekMessageHandler handler, void* user) {
  g_handler = handler;
  g_handlerUser = user;
}

void SimpleMsgBox(const char* text) { Message(text ? text : "", 0); }
// Goes to Message directly, so ErrorPrinting(0) does not silence it as it does ReportError.
void ErrorMsgBox(const char* text) { Message(text ? text : "", 1); }

int VekNoOp(uint8_t addr) { return Send(Op::NoOp, addr); }

int VekDefineStatus(uint8_t addr, uint8_t items) {
  const int ok = Send(Op::DefineStatus, addr, {items});
  // Stored only on acceptance: after a refusal or no reply, VekGetStatItems still gives the last
  // accepted value.
  if (ok) g_known[addr].statItems = items;
  return ok;
}

// The readers answer 0 once the network is shut down (what was known is forgotten).
int VekGetStatItems(uint8_t addr) { return NetworkOpen() ? g_known[addr].statItems : 0; }
uint8_t VekGetStat(uint8_t addr) { return NetworkOpen() ? g_known[addr].reply.stat : 0; }
uint8_t ServoGetAux(uint8_t addr) { return NetworkOpen() ? g_known[addr].reply.aux : 0; }
int32_t ServoGetPos(uint8_t addr) { return NetworkOpen() ? g_known[addr].reply.pos : 0; }
int16_t ServoGetPError(uint8_t addr) { return NetworkOpen() ? g_known[addr].reply.perror : 0; }
uint8_t ServoGetNPoints(uint8_t addr) { return NetworkOpen() ? g_known[addr].reply.npoints : 0; }

int ServoSetIoCtrl(uint8_t addr, uint8_t ioctrl) {
  const int ok = Send(Op::SetIoCtrl, addr, {ioctrl});
  if (ok) g_known[addr].ioCtrl = ioctrl;
  return ok;
}

uint8_t ServoGetIoCtrl(uint8_t addr) { return NetworkOpen() ? g_known[addr].ioCtrl : 0; }

int ServoStopMotor(uint8_t addr, uint8_t stopctrl) {
  const int ok = Send(Op::StopMotor, addr, {stopctrl});
  if (ok) g_known[addr].stopCtrl = stopctrl;
  return ok;
}

uint8_t ServoGetStopCtrl(uint8_t addr) { return NetworkOpen() ? g_known[addr].stopCtrl : 0; }

int ServoClearBits(uint8_t addr) { return Send(Op::ClearBits, addr); }

int ServoSetGain(uint8_t addr, int16_t kp, int16_t kd, int16_t ki, int16_t il, uint8_t ol, uint8_t cl,
                 int16_t el, uint8_t sr, uint8_t dc) {
  return Send(Op::SetGain, addr, {kp, kd, ki, il, ol, cl, el, sr, dc});
}

int ServoSetPhase(uint8_t addr, int padv, int poff, int maxpwm) {
  return Send(Op::SetPhase, addr, {padv, poff, maxpwm});
}

int ServoLoadTraj(uint8_t addr, uint8_t mode, int32_t pos, int32_t vel, int32_t acc, uint8_t pwm) {
  return Send(Op::LoadTraj, addr, {mode, pos, vel, acc, pwm});
}

int ServoSetHoming(uint8_t addr, uint8_t mode) { return Send(Op::SetHoming, addr, {mode}); }
int ServoResetRelHome(uint8_t addr) { return Send(Op::ResetRelHome, addr); }
int ServoInitPath(uint8_t addr) { return Send(Op::InitPath, addr); }

// A batch is 1 to VEK_MAX_BATCH points at 1 to one point per servo tick; anything else
// cannot be framed and is not sent.
int ServoAddPathpoints(uint8_t addr, int npoints, const int32_t* points, int freq) {
  if (!NetworkOpen()) return 0;
  if (npoints < 1 || npoints > VEK_MAX_BATCH || !points || freq < 1 || freq > 1953) {
    char text[96];
    std::snprintf(text, sizeof text, "ServoAddPathpoints to controller %u: %d points at %d per second not sent",
                  static_cast<unsigned>(addr), npoints, freq);
    ReportError(text);
    return 0;
  }
  Request r = Make(Op::AddPathpoints, addr, {npoints, freq});
  r.npoints = npoints;
  r.points = points;
  return Send(r);
}

int ServoStartPathMode(uint8_t groupaddr, uint8_t leaderaddr) {
  // The group address travels as the request's address and the leader as its only argument.
  return Send(Op::StartPathMode, groupaddr, {leaderaddr});
}

}  // extern "C"
