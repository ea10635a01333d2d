// The simulation-only command SetHomeSwitch to each axis of the machine file, with
// retries. A board refuses it (outcome 3): its switches are real.
#include "tools/vekbus_emu/device_setup.h"

#include <chrono>
#include <cstdio>
#include <string>

#include "config/machine_config.h"
#include "config/simulated_machine.h"
#include "controller/core/frame.h"
#include "controller/core/protocol.h"
#include "vekbus/serial_line.h"

namespace {

constexpr int kOutcomeAt = 9;  // reply payload: outcome byte
constexpr int kAttempts = 3;
constexpr auto kReplyWait = std::chrono::milliseconds(500);  // an emulator answers slowly under load

enum class Answer { Accepted, Refused, None };

// Sends the request up to three times and returns on the first matching reply, so a silent
// controller costs about 1.5 s. Each try repeats the same bytes, sequence number included, so a
// late reply to an earlier try still counts if it arrives after the flush.
Answer Exchange(vekbus::SerialLine& line, const ctl::Frame& request) {
  uint8_t bytes[ctl::kMaxFrameBytes];
  const int size = ctl::EncodeFrame(request, bytes);
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    line.flushInput();
    // One deadline covers both the write and all the reads of a try, so stray traffic cannot
    // prolong it.
    const vekbus::Deadline end = std::chrono::steady_clock::now() + kReplyWait;
    if (line.write(bytes, size, end) != vekbus::SerialLine::Io::Ok) continue;
    // A new parser for each try, so that half a frame left from the last one cannot spoil the next
    // reply.
    ctl::FrameParser parser;
    uint8_t buf[64];
    int got = 0;
    while (line.read(buf, sizeof buf, got, end) == vekbus::SerialLine::Io::Ok) {
      for (int i = 0; i < got; ++i) {
        if (!parser.push(buf[i])) continue;
        const ctl::Frame& f = parser.frame();
        // Frames that do not match are skipped and reading goes on. The length test comes first so
        // that the outcome byte was really received: at least 10 payload bytes are needed.
        if (f.reply && f.addr == request.addr && f.seq == request.seq && f.cmd == request.cmd && f.len > kOutcomeAt)
          return f.payload[kOutcomeAt] == 0 ? Answer::Accepted : Answer::Refused;
      }
    }
  }
  return Answer::None;
}

}  // namespace

int SetUpDevice(const EmuOptions& o) {
  MachineConfig config{};
  if (o.ini.empty() || ReadMachineConfig(config, o.ini.c_str()) != 0) {
    std::fprintf(stderr, "vekbus-emu: --setup-device needs a machine file that can be read (--ini FILE)\n");
    return 2;
  }
  vekbus::SerialLine line;
  std::string error;
  if (!line.open(o.setupDevice.c_str(), 115200, error)) {
    std::fprintf(stderr, "vekbus-emu: %s\n", error.c_str());
    return 2;
  }
  int failed = 0;
  // A failed axis does not end the loop, so one run reports every controller that refused or
  // stayed silent.
  for (int axis = 0; axis < 3; ++axis) {
    const AxisConfig a = AxisOf(config, axis);
    // Where PlaceHomeSwitches puts it: on the axis's positive machine side of count 0.
    const bool below = a.scale < 0;
    // With a negative scale, counts fall as the machine position rises, so the positive side lies
    // at negative counts and the kBelow flag goes along with the negated place.
    const int32_t place = below ? -kSimHomeSwitchCounts : kSimHomeSwitchCounts;
    ctl::Frame f;
    f.addr = a.addr;
    // The axes get 0xE0, 0xE1 and 0xE2, so a late reply to one axis's request cannot pass for
    // another's.
    f.seq = static_cast<uint8_t>(0xE0 + axis);
    f.cmd = static_cast<uint8_t>(ctl::Code::SetHomeSwitch);
    // One flag byte and the four bytes of the place.
    f.len = 5;
    f.payload[0] = below ? ctl::sw::kBelow : 0;
    ctl::Put32(f.payload + 1, static_cast<uint32_t>(place));
    const Answer answer = Exchange(line, f);
    if (answer == Answer::Accepted) continue;
    ++failed;
    std::fprintf(stderr, "vekbus-emu: %s: the controller at address %u %s\n", o.setupDevice.c_str(), a.addr,
                 answer == Answer::Refused ? "refused the home switch (no simulated machine)" : "did not answer");
  }
  if (failed == 0)
    std::fprintf(stderr, "vekbus-emu: home switches placed for %s on %s\n", o.ini.c_str(), o.setupDevice.c_str());
  return failed == 0 ? 0 : 1;
}
