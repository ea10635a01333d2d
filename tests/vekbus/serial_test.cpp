// The library over a real serial path: a pseudo-terminal to vekbus-emu, on the wall clock.
// Each test keeps its motion small: the emulator runs in real time.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "tests/vekbus/emu_process.h"
#include "vekbus/vekbus.h"

namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

void Sleep(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

class SerialTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ErrorPrinting(0);
    dir_ = std::filesystem::temp_directory_path() /
           ("vekbus_serial_" + std::to_string(getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    VekShutdown();
    emu_.Stop();
    std::filesystem::remove_all(dir_);
  }

  void StartEmu(std::vector<std::string> options = {}) { ASSERT_TRUE(emu_.Start(dir_.string(), options)); }

  // Polls with no-ops until done() or the limit (seconds); false when the limit passed.
  static bool PollUntil(uint8_t addr, const std::function<bool()>& done, double limit) {
    const auto start = Clock::now();
    while (Since(start) < limit) {
      if (!VekNoOp(addr)) return false;
      if (done()) return true;
      Sleep(0.01);
    }
    return false;
  }

  std::filesystem::path dir_;
  EmuProcess emu_;
};

// Every call of the C interface reaches the emulated controller and its reply comes back.
TEST_F(SerialTest, EveryCallOfTheInterface) {
  StartEmu();
  ASSERT_EQ(VekInit(emu_.link().c_str(), 115200), 3) << VekLastError();
  EXPECT_STREQ(VekLastError(), "");
  const uint8_t x = 1, y = 2;
  EXPECT_EQ(VekNoOp(x), 1);
  EXPECT_EQ(ServoSetIoCtrl(x, 24), 1);
  EXPECT_EQ(ServoGetIoCtrl(x), 24);
  EXPECT_EQ(ServoStopMotor(x, 0x22), 1);
  EXPECT_EQ(ServoStopMotor(x, 3), 1);
  EXPECT_EQ(ServoGetStopCtrl(x), 3);
  EXPECT_FALSE(ServoGetAux(x) & VEK_AUX_SERVO_ON);
  EXPECT_EQ(ServoSetPhase(x, 6, 7, 170), 1);
  EXPECT_EQ(ServoSetGain(x, 100, 1000, 0, 0, 255, 0, 4000, 1, 0), 1);
  EXPECT_EQ(VekDefineStatus(x, 0xC9), 1);
  EXPECT_EQ(VekGetStatItems(x), 0xC9);
  EXPECT_EQ(ServoStopMotor(x, 5), 1);
  EXPECT_TRUE(ServoGetAux(x) & VEK_AUX_SERVO_ON);
  EXPECT_EQ(ServoClearBits(x), 1);
  EXPECT_EQ(ServoLoadTraj(x, 0x84, 0, 0, 3000, 0), 1);  // about 180000 counts/s^2

  // Move to 1500 counts (over the home switch at 1000), about 0.2 s.
  EXPECT_EQ(ServoLoadTraj(x, 0x93, 1500, 65536 * 5, 0, 0), 1);
  ASSERT_TRUE(PollUntil(x, [&] { return VekGetStat(x) & VEK_STAT_MOVE_DONE; }, 2.0));
  EXPECT_EQ(ServoGetPos(x), 1500);
  EXPECT_EQ(ServoGetPError(x), 0);
  ASSERT_TRUE(VekGetStat(x) & VEK_STAT_HOME_SWITCH);

  // Home search back off the switch; positions then count from the captured home.
  EXPECT_EQ(ServoSetHoming(x, 0x21), 1);
  EXPECT_TRUE(VekGetStat(x) & VEK_STAT_HOME_ARMED);
  EXPECT_EQ(ServoLoadTraj(x, 0xF2, 0, 65536 * 3, 0, 0), 1);
  ASSERT_TRUE(PollUntil(x, [&] { return !(VekGetStat(x) & VEK_STAT_HOME_ARMED); }, 2.0));
  EXPECT_TRUE(ServoGetAux(x) & VEK_AUX_HOME_CAPTURED);
  Sleep(0.05);  // settled
  ASSERT_EQ(VekNoOp(x), 1);
  const int32_t beforeReset = ServoGetPos(x);
  EXPECT_EQ(ServoResetRelHome(x), 1);
  EXPECT_NEAR(ServoGetPos(x), beforeReset - 1000, 3);  // captured within a tick's travel

  // A path on Y: seven points, started by the group without a leader, then with one.
  ASSERT_EQ(ServoStopMotor(y, 5), 1);
  ASSERT_EQ(ServoStopMotor(y, 1), 1);
  EXPECT_EQ(ServoInitPath(y), 1);
  const int32_t points[7] = {10, 20, 30, 40, 50, 60, 70};
  EXPECT_EQ(ServoAddPathpoints(y, 7, points, 120), 1);
  EXPECT_EQ(ServoGetNPoints(y), 7);
  EXPECT_EQ(ServoStartPathMode(VEK_GROUP_ALL, 0), 1);
  ASSERT_TRUE(PollUntil(y, [&] { return ServoGetPos(y) == 70; }, 2.0));
  EXPECT_EQ(ServoInitPath(y), 1);
  EXPECT_EQ(ServoAddPathpoints(y, 1, points, 120), 1);
  EXPECT_EQ(ServoStartPathMode(VEK_GROUP_ALL, y), 1);
  EXPECT_TRUE(ServoGetAux(y) & VEK_AUX_PATH_MODE);
  ASSERT_TRUE(PollUntil(y, [&] { return ServoGetPos(y) == 10; }, 2.0));

  VekShutdown();
  EXPECT_EQ(VekNoOp(x), 0);
}

// Frames lost and damaged both ways: every point is taken exactly once. A call that failed
// all its tries is made again by the test, as a console would after its error stop.
TEST_F(SerialTest, LossyLineTakesEveryPointOnce) {
  StartEmu({"--drop", "0.08", "--corrupt", "0.08", "--seed", "7"});
  ASSERT_EQ(VekInit(emu_.link().c_str(), 115200), 3) << VekLastError();
  int failures = 0;
  auto must = [&](const std::function<int()>& call) {
    while (!call()) ASSERT_LT(++failures, 20);
  };
  constexpr int kBatches = 18;  // 126 points: within the 128 of the buffer
  for (uint8_t a = 1; a <= 3; ++a) {
    must([&] { return ServoStopMotor(a, 5); });
    must([&] { return ServoStopMotor(a, 1); });
    must([&] { return ServoInitPath(a); });
    for (int b = 0; b < kBatches; ++b) {
      int32_t pts[7];
      for (int i = 0; i < 7; ++i) pts[i] = a * (b * 7 + i + 1);
      must([&] { return ServoAddPathpoints(a, 7, pts, 1953); });
    }
  }
  must([&] { return ServoStartPathMode(VEK_GROUP_ALL, 1); });
  for (uint8_t a = 1; a <= 3; ++a) {
    bool there = false;
    for (int i = 0; i < 100 && !there; ++i) {
      VekNoOp(a);
      there = ServoGetPos(a) == a * kBatches * 7 && ServoGetNPoints(a) == 0;
      Sleep(0.01);
    }
    EXPECT_TRUE(there) << "axis " << int{a} << " at " << ServoGetPos(a);
  }
  VekShutdown();
  emu_.Stop();
  EXPECT_EQ(emu_.Count("points accepted"), 3 * kBatches * 7) << emu_.Log();
  EXPECT_GT(emu_.Count("repeats answered"), 0) << emu_.Log();
}

TEST_F(SerialTest, LateRepliesAreWaitedForOrGivenUp) {
  // 45 ms: later than the first timeout, within the retries. Points still go in once.
  StartEmu({"--delay-ms", "45", "--trace"});
  ASSERT_EQ(VekInit(emu_.link().c_str(), 115200), 3) << VekLastError() << emu_.Log();
  ASSERT_EQ(ServoInitPath(2), 1);
  const int32_t pts[7] = {1, 2, 3, 4, 5, 6, 7};
  for (int b = 0; b < 4; ++b) ASSERT_EQ(ServoAddPathpoints(2, 7, pts, 30), 1);
  ASSERT_EQ(VekNoOp(2), 1);
  EXPECT_EQ(ServoGetNPoints(2), 28);
  VekShutdown();
  emu_.Stop();

  // 300 ms: every try times out; the call gives up within its three timeouts.
  StartEmu({"--delay-ms", "300"});
  EXPECT_EQ(VekInit(emu_.link().c_str(), 115200), 0);
  EXPECT_EQ(std::string(VekLastError()), "no controller answered on " + emu_.link());
}

// Paced as a wire: an exchange takes at least its bytes' time both ways and the turnaround
// (a lower bound only; a busy machine makes it longer, never shorter).
TEST_F(SerialTest, PacedLineTakesTheWiresTime) {
  StartEmu({"--baud", "38400", "--turnaround-ms", "2"});
  ASSERT_EQ(VekInit(emu_.link().c_str(), 115200), 3) << VekLastError();
  const double byteSeconds = 10.0 / 38400;
  struct Case {
    const char* what;
    std::function<int()> call;
    int bytes;  // request and reply frames
  };
  const int32_t pts[7] = {1, 2, 3, 4, 5, 6, 7};
  const Case cases[] = {
      {"no-op", [] { return VekNoOp(1); }, 8 + 18},
      {"batch of 7", [&pts] { return ServoAddPathpoints(2, 7, pts, 30); }, 8 + 7 + 28 + 18},
  };
  ASSERT_EQ(ServoInitPath(2), 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto start = Clock::now();
    for (int i = 0; i < 10; ++i) ASSERT_EQ(c.call(), 1);
    EXPECT_GE(Since(start), 10 * (c.bytes * byteSeconds + 0.002));
  }
  EXPECT_EQ(ServoGetNPoints(2), 70);
}

TEST_F(SerialTest, GarbageBeforeRepliesIsPassedOver) {
  StartEmu({"--noise", "0.7", "--seed", "3"});
  ASSERT_EQ(VekInit(emu_.link().c_str(), 115200), 3) << VekLastError();
  for (int i = 0; i < 60; ++i) ASSERT_EQ(ServoLoadTraj(3, 0x84, 0, 0, i, 0), 1) << i;
}

TEST_F(SerialTest, UnpluggedDeviceFailsEveryCallAtOnce) {
  StartEmu({"--unplug-after", "0.3"});
  ASSERT_EQ(VekInit(emu_.link().c_str(), 115200), 3) << VekLastError();
  const auto start = Clock::now();
  while (VekNoOp(1)) ASSERT_LT(Since(start), 3.0);
  for (int i = 0; i < 10; ++i) {
    const auto t = Clock::now();
    EXPECT_EQ(ServoStopMotor(1, 5), 0);
    EXPECT_LT(Since(t), 0.005);
  }
}

// A cut wire: from --silent-after on the controllers hear nothing, and each call fails once
// its controller has been silent for the silence time.
TEST_F(SerialTest, CutWireFailsEachCallAfterTheSilenceTime) {
  StartEmu({"--silent-after", "0.3"});
  ASSERT_EQ(VekInit(emu_.link().c_str(), 115200), 3) << VekLastError();
  const auto start = Clock::now();
  while (VekNoOp(1)) ASSERT_LT(Since(start), 3.0);
  for (uint8_t addr : {2, 3}) {
    const auto t = Clock::now();
    EXPECT_EQ(VekNoOp(addr), 0);
    EXPECT_GE(Since(t), 0.25);
  }
  emu_.Stop();
  EXPECT_NE(emu_.Log().find("vekbus-emu: silent"), std::string::npos) << emu_.Log();
}

// A console that stops sending (stopped by SIGSTOP) while an axis runs: the controller's
// watchdog stops the axis within its 2 s and holds it.
TEST_F(SerialTest, SilentConsoleLeavesTheAxesStopped) {
  StartEmu();
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t console = fork();
  if (console == 0) {
    if (VekInit(emu_.link().c_str(), 115200) != 3) _exit(1);
    ServoStopMotor(1, 5);
    ServoLoadTraj(1, 0x84, 0, 0, 3000, 0);
    ServoLoadTraj(1, 0xB2, 0, 65536, 0, 0);  // 1 count per tick, on and on
    (void)!write(ready[1], "r", 1);
    for (;;) {
      VekNoOp(1);
      Sleep(0.1);
    }
  }
  char c;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  Sleep(0.3);
  kill(console, SIGSTOP);
  Sleep(2.4);
  kill(console, SIGKILL);
  waitpid(console, nullptr, 0);
  ASSERT_EQ(VekInit(emu_.link().c_str(), 115200), 3) << VekLastError();
  const int32_t p1 = ServoGetPos(1);
  Sleep(0.2);
  ASSERT_EQ(VekNoOp(1), 1);
  EXPECT_EQ(ServoGetPos(1), p1);
  EXPECT_TRUE(VekGetStat(1) & VEK_STAT_WATCHDOG);
  EXPECT_TRUE(ServoGetAux(1) & VEK_AUX_SERVO_ON);
  EXPECT_LT(p1, 2000 * 3);  // at 1953 counts/s: stopped at about 2.3 s of travel
}

// A console stopped now and then for longer than the silence time (a busy or suspended
// computer) on a line that loses a frame in five: the time it did not run is no silence of
// the controllers, whether it stopped while waiting for a reply that was lost or before its
// request went out, and no call fails for it.
TEST_F(SerialTest, ConsoleThatStallsDoesNotTakeItsStallForSilence) {
  StartEmu({"--drop", "0.2", "--seed", "5"});
  const pid_t console = fork();
  if (console == 0) {
    if (VekInit(emu_.link().c_str(), 115200) != 3) _exit(100);
    int failures = 0;
    for (const auto start = Clock::now(); Since(start) < 4.0;) failures += VekNoOp(1) == 0;
    _exit(failures < 99 ? failures : 99);
  }
  Sleep(0.5);
  for (int i = 0; i < 10; ++i) {  // stopped 0.3 s at a time, at ever other moments
    kill(console, SIGSTOP);
    Sleep(0.3);
    kill(console, SIGCONT);
    Sleep(0.05 + 0.007 * i);
  }
  int status = 0;
  waitpid(console, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "calls that failed (100: discovery)";
}

// Why a port could not be used, in the system's words.
TEST_F(SerialTest, PortsThatCannotBeOpenedSayWhy) {
  StartEmu();
  const std::string file = (dir_ / "plain-file").string();
  { std::ofstream(file) << "x"; }
  const std::string missing = (dir_ / "no-such-adapter").string();
  EXPECT_EQ(VekInit(missing.c_str(), 115200), 0);
  EXPECT_EQ(std::string(VekLastError()), missing + ": No such file or directory");
  EXPECT_EQ(VekInit(file.c_str(), 115200), 0);
  EXPECT_EQ(std::string(VekLastError()), file + ": not a serial device");

  // Another console holds the line.
  const int other = open(emu_.link().c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(other, 0);
  ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(VekInit(emu_.link().c_str(), 115200), 0);
  EXPECT_EQ(std::string(VekLastError()), emu_.link() + ": Device or resource busy");
  close(other);
  EXPECT_EQ(VekInit(emu_.link().c_str(), 115200), 3) << VekLastError();
  VekShutdown();

  // A user without the right to the device. Root may open anything: the test becomes such
  // a user in a child process; run as another user, the device is that user's own.
  if (geteuid() != 0) GTEST_SKIP() << "permission case needs root to become another user";
  int answer[2];
  ASSERT_EQ(pipe(answer), 0);
  const pid_t user = fork();
  if (user == 0) {
    if (setuid(65534) != 0) _exit(1);
    VekInit(emu_.link().c_str(), 115200);
    (void)!write(answer[1], VekLastError(), std::strlen(VekLastError()));
    _exit(0);
  }
  close(answer[1]);
  char text[256] = {};
  (void)!read(answer[0], text, sizeof text - 1);
  waitpid(user, nullptr, 0);
  EXPECT_EQ(std::string(text), emu_.link() + ": Permission denied");
}

}  // namespace
