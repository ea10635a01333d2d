// The line's retry policy, against a scripted device on a pseudo-terminal: the test's own
// thread runs the simulated controllers (the controller core's node) and decides, request by
// request, whether a request gets through and whether its reply comes back (and when).
// A request is repeated with the same bytes until its reply comes, and given up only once
// its controller has been silent for the silence time; discovery asks an empty address
// briefly.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "controller/sim_plant/sim_node.h"
#include "vekbus/frame.h"
#include "vekbus/serial_line.h"
#include "vekbus/serial_port.h"
#include "vekbus/vekbus.h"

namespace {

using namespace vekbus;
using Clock = std::chrono::steady_clock;

double Since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// What becomes of one request frame.
struct Fate {
  bool requestArrives = true;
  bool replyArrives = true;
  int replyDelayMs = 0;
};

struct SeenRequest {
  uint8_t addr, seq, cmd;
  std::vector<uint8_t> bytes;
};

class ScriptedLine {
 public:
  // fate(request, n): n counts the earlier requests to the same address, repeats included.
  using Rule = std::function<Fate(const Frame&, int)>;

  ~ScriptedLine() { Close(); }

  bool Open(const std::string& link) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return false;
    const char* name = ptsname(master_);
    if (!name) return false;
    slave_ = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);  // no hang-up between openers
    if (slave_ < 0 || !MakeRawLine(slave_, 115200)) return false;
    if (fcntl(master_, F_SETFL, O_NONBLOCK) != 0) return false;
    std::filesystem::remove(link);
    if (symlink(name, link.c_str()) != 0) return false;
    link_ = link;
    ctl::NodeConfig config;  // three axes at 1, 2, 3
    config.watchdogTicks = 0;
    const ctl::SimAxisSetup setup[3];
    machine_.begin(config, setup);
    stop_ = false;
    thread_ = std::thread([this] { Serve(); });
    return true;
  }

  void Close() {
    if (thread_.joinable()) {
      stop_ = true;
      thread_.join();
    }
    if (!link_.empty()) std::filesystem::remove(link_);
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
    master_ = slave_ = -1;
    link_.clear();
  }

  void SetRule(Rule rule) {
    std::lock_guard<std::mutex> lock(mutex_);
    rule_ = std::move(rule);
  }

  std::vector<SeenRequest> Seen(uint8_t addr) const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<SeenRequest> out;
    for (const SeenRequest& s : seen_) {
      if (s.addr == addr) out.push_back(s);
    }
    return out;
  }
  void Forget() {
    std::lock_guard<std::mutex> lock(mutex_);
    seen_.clear();
  }
  long Executed() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return machine_.node().executed();
  }

 private:
  void Serve() {
    FrameParser parser;
    uint8_t buf[256];
    while (!stop_) {
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 5) <= 0) continue;
      const ssize_t got = read(master_, buf, sizeof buf);
      for (ssize_t i = 0; i < got; ++i) {
        if (parser.push(buf[i])) Take(parser.frame());
      }
    }
  }

  void Take(const Frame& f) {
    Fate fate;
    uint8_t reply[kMaxFrameBytes];
    int replySize = 0;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      int n = 0;
      for (const SeenRequest& s : seen_) n += s.addr == f.addr;
      SeenRequest s{f.addr, f.seq, f.cmd, {}};
      uint8_t bytes[kMaxFrameBytes];
      s.bytes.assign(bytes, bytes + EncodeFrame(f, bytes));
      seen_.push_back(s);
      if (rule_) fate = rule_(f, n);
      if (fate.requestArrives) {  // the node takes the frame as a board hands it over
        for (const uint8_t b : s.bytes) machine_.node().receive(b);
        replySize = machine_.node().transmit(reply, kMaxFrameBytes);
      }
    }
    if (replySize == 0 || !fate.replyArrives) return;
    if (fate.replyDelayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(fate.replyDelayMs));
    (void)!write(master_, reply, static_cast<size_t>(replySize));
  }

  int master_ = -1, slave_ = -1;
  std::string link_;
  ctl::SimNode machine_;  // nothing here moves: no ticks are run
  mutable std::mutex mutex_;
  Rule rule_;
  std::vector<SeenRequest> seen_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

class RetryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ErrorPrinting(0);
    link_ = (std::filesystem::temp_directory_path() /
             ("vekbus_retry_" + std::to_string(getpid()) + "_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name()))
                .string();
    ASSERT_TRUE(line_.Open(link_));
  }
  void TearDown() override {
    VekShutdown();
    line_.Close();
  }

  // The sequence numbers a controller saw, each once, in order.
  static std::vector<int> SequenceNumbers(const std::vector<SeenRequest>& seen) {
    std::vector<int> out;
    for (const SeenRequest& s : seen) {
      if (out.empty() || out.back() != s.seq) out.push_back(s.seq);
    }
    return out;
  }

  std::string link_;
  ScriptedLine line_;
};

// Lost requests, lost replies and late replies: the call succeeds, every try carries the
// same bytes, and the controller carries the request out once.
TEST_F(RetryTest, ARequestIsRepeatedWithTheSameBytesUntilItsReplyComes) {
  struct Case {
    const char* what;
    Fate (*fate)(int tryIndex);
    int leastTries;
  };
  const Case cases[] = {
      {"five requests lost", [](int n) { return Fate{n >= 5, true, 0}; }, 6},
      {"five replies lost", [](int n) { return Fate{true, n >= 5, 0}; }, 6},
      {"every other frame damaged", [](int n) { return Fate{n % 2 == 1, true, 0}; }, 2},
      {"the reply later than two resends", [](int) { return Fate{true, true, 60}; }, 2},
  };
  ASSERT_EQ(VekInit(link_.c_str(), 115200), 3) << VekLastError();
  ASSERT_EQ(ServoStopMotor(2, 5), 1);
  ASSERT_EQ(ServoStopMotor(2, 1), 1);
  ASSERT_EQ(ServoInitPath(2), 1);
  int batches = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    line_.Forget();
    const long executedBefore = line_.Executed();
    line_.SetRule([&c](const Frame& f, int n) { return f.addr == 2 ? c.fate(n) : Fate{}; });
    const int32_t points[7] = {1, 2, 3, 4, 5, 6, 7};
    ASSERT_EQ(ServoAddPathpoints(2, 7, points, 30), 1);
    ++batches;
    EXPECT_EQ(ServoGetNPoints(2), 7 * batches) << "the batch was queued once";
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the device reads the last tries
    const std::vector<SeenRequest> seen = line_.Seen(2);
    ASSERT_GE(static_cast<int>(seen.size()), c.leastTries);
    for (const SeenRequest& s : seen) EXPECT_EQ(s.bytes, seen.front().bytes);
    EXPECT_EQ(line_.Executed() - executedBefore, 1);
    line_.SetRule({});
  }
}

// A controller that answers nothing is given up after the silence time (250 ms), not
// before, having been asked again and again meanwhile; the others still answer.
TEST_F(RetryTest, ASilentControllerIsGivenUpAfterTheSilenceTime) {
  ASSERT_EQ(VekInit(link_.c_str(), 115200), 3) << VekLastError();
  line_.Forget();
  line_.SetRule([](const Frame& f, int) { return Fate{f.addr != 3, true, 0}; });
  const auto start = Clock::now();
  EXPECT_EQ(VekNoOp(3), 0);
  const double took = Since(start);
  EXPECT_GE(took, 0.25);
  EXPECT_LT(took, 1.5);  // generous: a loaded machine
  const std::vector<SeenRequest> seen = line_.Seen(3);
  EXPECT_GE(seen.size(), 5u);
  EXPECT_EQ(SequenceNumbers(seen).size(), 1u) << "every try is the same request";
  EXPECT_EQ(VekNoOp(1), 1);
}

// Discovery: an empty address is asked once (up to three tries of one request), unless
// fewer than three controllers have answered; then the silent addresses are asked again
// until each has had the silence time.
TEST_F(RetryTest, DiscoveryAsksEmptyAddressesBrieflyAndLostRepliesAgain) {
  struct Case {
    const char* what;
    ScriptedLine::Rule rule;
    int found;
    bool emptyAskedOnce;
  };
  const Case cases[] = {
      {"clean line", {}, 3, true},
      {"controller 2's first request lost three times",
       [](const Frame& f, int n) { return Fate{!(f.addr == 2 && n < 3), true, 0}; }, 3, true},
      {"controller 3 silent", [](const Frame& f, int) { return Fate{f.addr != 3, true, 0}; }, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    line_.Forget();
    line_.SetRule(c.rule);
    EXPECT_EQ(VekInit(link_.c_str(), 115200), c.found) << VekLastError();
    for (uint8_t addr = 4; addr <= 8; ++addr) {
      const std::vector<SeenRequest> seen = line_.Seen(addr);
      const size_t asked = SequenceNumbers(seen).size();
      EXPECT_LE(seen.size(), asked * SerialPort::kProbeTries) << int{addr};
      if (c.emptyAskedOnce) {
        EXPECT_EQ(asked, 1u) << int{addr};
      } else {
        EXPECT_GE(asked, 3u) << int{addr};  // about 250 ms of asking, 66 ms a request
      }
    }
    if (c.found != 3) {
      EXPECT_EQ(std::string(VekLastError()), "controllers answered at addresses 1, 2 on " + link_);
    }
    VekShutdown();
  }
}

}  // namespace
