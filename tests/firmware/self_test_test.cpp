// SPDX-License-Identifier: Apache-2.0
// The board layer under QEMU without the controller: the serial line carries every byte
// value both ways, and the servo tick counts.
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/firmware/qemu_machine.h"

namespace {

// Reads until `want` bytes came or `seconds` passed.
std::string ReadFor(int fd, size_t want, double seconds) {
  std::string got;
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (got.size() < want && std::chrono::steady_clock::now() < end) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 20) <= 0) continue;
    char buf[512];
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) got.append(buf, static_cast<size_t>(n));
  }
  return got;
}

void Send(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) done += static_cast<size_t>(n);
    else std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

long Ticks(int fd) {
  Send(fd, "t");
  std::string line;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < end) line += ReadFor(fd, 1, 0.1);
  const size_t at = line.find('T');
  return at == std::string::npos ? -1 : std::strtol(line.c_str() + at + 1, nullptr, 10);
}

class SelfTest : public testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/tando-fw-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
    const std::string error = qemu_.Start(std::string(FIRMWARE_DIR) + "/tando-fw-qemu-selftest.elf", dir_);
    ASSERT_EQ(error, "");
    ASSERT_GE(qemu_.OpenLine(), 0) << qemu_.pty();
    ASSERT_NE(qemu_.Monitor("cont"), "");
    // QEMU notices the opened terminal within about a second; bytes before that are lost.
    std::string got;
    for (int i = 0; i < 100 && got.find('x') == std::string::npos; ++i) {
      Send(qemu_.fd(), "x");
      got += ReadFor(qemu_.fd(), 1, 0.1);
    }
    ASSERT_NE(got.find('x'), std::string::npos) << "no echo";
    ReadFor(qemu_.fd(), 1000, 0.3);  // late echoes
  }
  void TearDown() override {
    qemu_.Stop();
    std::filesystem::remove_all(dir_);
  }

  QemuMachine qemu_;
  std::string dir_;
};

TEST_F(SelfTest, EchoesEveryByteValueAndCountsTicks) {
  std::string all;
  for (int i = 0; i < 256; ++i)
    if (i != 't') all += static_cast<char>(i);
  Send(qemu_.fd(), all);
  EXPECT_EQ(ReadFor(qemu_.fd(), all.size(), 10), all);

  const long before = Ticks(qemu_.fd());
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const long after = Ticks(qemu_.fd());
  EXPECT_GT(before, 0);
  EXPECT_GT(after, before);  // the tick runs (its rate against the wall clock is QEMU's affair)
}

}  // namespace
