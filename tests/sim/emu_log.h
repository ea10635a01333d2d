// vekbus-emu's log read back (run with --trace): what it announced and when (the system's
// monotonic clock), its final counts, its frame trace; and the checks a test makes on them.
#ifndef TESTS_SIM_EMU_LOG_H
#define TESTS_SIM_EMU_LOG_H

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace emu_log {

// When the text says "vekbus-emu: WHAT T": T, or -1.
inline double SaidAt(const std::string& text, const std::string& what) {
  const size_t at = text.find("vekbus-emu: " + what + " ");
  return at == std::string::npos ? -1 : std::atof(text.c_str() + at + what.size() + 13);
}

// vekbus-emu's own lines (not its trace) as they come, read from where the last look ended.
class EmuAnnouncements {
 public:
  explicit EmuAnnouncements(std::string path) : path_(std::move(path)) {}
  // When it said `what` (the monotonic clock, seconds), or -1.
  double At(const std::string& what) {
    std::ifstream in(path_);
    in.seekg(offset_);
    for (std::string line; std::getline(in, line);) {
      if (in.eof()) break;  // a line still being written: read again next time
      offset_ += static_cast<std::streamoff>(line.size() + 1);
      if (line.rfind("vekbus-emu: ", 0) == 0) said_ += line + "\n";
    }
    return SaidAt(said_, what);
  }

 private:
  std::string path_, said_;
  std::streamoff offset_ = 0;
};

// What vekbus-emu said: when (the monotonic clock, seconds; -1 never) and its final counts.
struct EmuLog {
  std::string text;
  double At(const std::string& what) const { return SaidAt(text, what); }
  bool Reported() const { return text.find("vekbus-emu: frames received") != std::string::npos; }
  long Count(const std::string& name) const {
    const size_t at = text.rfind(name + " ");
    return at == std::string::npos ? -1 : std::atol(text.c_str() + at + name.size() + 1);
  }
  std::vector<long> Positions() const {
    std::vector<long> p;
    const size_t at = text.rfind("positions ");
    if (at == std::string::npos) return p;
    std::istringstream in(text.substr(at + 10));
    for (long v; p.size() < 3 && in >> v;) p.push_back(v);
    return p;
  }
  // The first time the fault itself came: the line lost, the controllers stopped or silent.
  double FaultAt() const {
    for (const char* what : {"killed", "unplugged", "stopped", "silent"}) {
      if (At(what) >= 0) return At(what);
    }
    return -1;
  }
};

// One frame of the emulator's trace.
struct Traced {
  bool in = false;  // a request to the emulator, or its reply
  unsigned addr = 0, seq = 0, cmd = 0;
  std::vector<unsigned> payload;
  std::string fate;  // "", "lost", "corrupted", ...
};

inline std::vector<Traced> TraceOf(const std::string& log) {
  std::vector<Traced> frames;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    const bool in = line.rfind("in  addr", 0) == 0;
    if (!in && line.rfind("out addr", 0) != 0) continue;
    Traced t;
    t.in = in;
    const size_t mark = line.find("  [");
    if (mark != std::string::npos) t.fate = line.substr(mark + 3, line.size() - mark - 4);
    std::istringstream f(line.substr(0, mark));
    std::string word, kind;
    unsigned len = 0;
    f >> word >> word >> t.addr >> kind >> word >> t.seq >> word >> t.cmd >> word >> len;
    for (unsigned i = 0, b; i < len && f >> std::hex >> b; ++i) t.payload.push_back(b);
    frames.push_back(t);
  }
  return frames;
}

// A communication stop is true when the controllers answered nothing the console could use
// to its last request: after the last reply that got through, every try is of that one
// request (a group start aside, which nobody answers).
inline void ExpectLastRequestUnanswered(const std::string& log) {
  const std::vector<Traced> frames = TraceOf(log);
  size_t from = 0;
  for (size_t i = 0; i < frames.size(); ++i) {
    if (!frames[i].in && frames[i].fate.empty()) from = i + 1;
  }
  int tries = 0;
  const Traced* first = nullptr;
  for (size_t i = from; i < frames.size(); ++i) {
    const Traced& t = frames[i];
    if (!t.in || t.addr == 255) continue;
    if (!first) first = &t;
    EXPECT_TRUE(t.addr == first->addr && t.seq == first->seq && t.cmd == first->cmd)
        << "a second request after the last reply: addr " << t.addr << " seq " << t.seq << " cmd " << t.cmd;
    ++tries;
  }
  EXPECT_GE(tries, 2) << "given up after " << tries << " tries";
}

// A watchdog message is true when the controller reported its watchdog stop (status 0x40).
inline void ExpectWatchdogReported(const std::string& log, unsigned addr) {
  for (const Traced& t : TraceOf(log)) {
    if (!t.in && t.addr == addr && !t.payload.empty() && (t.payload[0] & 0x40)) return;
  }
  ADD_FAILURE() << "controller " << addr << " reported no watchdog stop";
}

// The path points the controllers at addresses 1, 2, 3 were sent, from the trace's requests
// (a lost try counts: its points are the console's all the same), in counts: the points of
// each path, those of one index together. A ServoInitPath begins a new path; a try that
// repeats the one before (the same sequence number to the same address) is one request.
inline std::vector<std::array<int32_t, 3>> PathPointsSent(const std::string& log) {
  std::vector<std::map<uint32_t, int32_t>> paths[3];  // per axis (addresses 1, 2, 3), per path
  int lastSeq[3] = {-1, -1, -1};
  for (const Traced& t : TraceOf(log)) {
    if (!t.in || t.addr < 1 || t.addr > 3) continue;
    if (lastSeq[t.addr - 1] == static_cast<int>(t.seq)) continue;
    lastSeq[t.addr - 1] = static_cast<int>(t.seq);
    auto& axis = paths[t.addr - 1];
    if (t.cmd == 11) axis.emplace_back();
    if (t.cmd != 12 || axis.empty() || t.payload.size() < 7) continue;
    auto word = [&](size_t at) {
      uint32_t v = 0;
      for (int i = 3; i >= 0; --i) v = v << 8 | (at + i < t.payload.size() ? t.payload[at + i] : 0);
      return v;
    };
    const uint32_t first = word(0);
    for (unsigned i = 0; i < t.payload[6]; ++i) axis.back()[first + i] = static_cast<int32_t>(word(7 + 4 * i));
  }
  std::vector<std::array<int32_t, 3>> points;
  for (size_t p = 0; p < paths[0].size() && p < paths[1].size() && p < paths[2].size(); ++p) {
    for (const auto& [index, x] : paths[0][p]) {
      if (!paths[1][p].count(index) || !paths[2][p].count(index)) continue;
      points.push_back({x, paths[1][p].at(index), paths[2][p].at(index)});
    }
  }
  return points;
}

}  // namespace emu_log

#endif
