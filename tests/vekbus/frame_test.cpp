// Frames of the serial line: CRC, layout, every command's payload both ways, and the
// receiver's hunt through garbage and cut frames.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "vekbus/frame.h"
#include "vekbus/vekbus.h"
#include "vekbus/wire.h"

namespace {

using namespace vekbus;
using Bytes = std::vector<uint8_t>;

// EncodeFrame returns the number of bytes written, which becomes the end of the copy; the buffer
// is filled before the vector is built from it.
Bytes Encode(const Frame& f) {
  uint8_t out[kMaxFrameBytes];
  return Bytes(out, out + EncodeFrame(f, out));
}

// Feeds the bytes; returns every frame the parser completed.
std::vector<Frame> Parse(const Bytes& bytes, FrameParser& parser) {
  // The parser belongs to the caller and keeps its state between bytes. A finished frame is copied
  // out at once, because the next byte goes into the same parser.
  std::vector<Frame> frames;
  for (uint8_t b : bytes) {
    if (parser.push(b)) frames.push_back(parser.frame());
  }
  return frames;
}

TEST(Crc16, CheckValuesOfCcittFalse) {
  // The data are strings with a length, so a zero byte counts as data; written as a plain literal
  // it would end the string.
  struct Case {
    std::string data;
    uint16_t crc;
  } cases[] = {
      {"123456789", 0x29B1}, {"", 0xFFFF}, {"A", 0xB915}, {std::string(1, '\0'), 0xE1F0},
      {std::string(4, '\xff'), 0x1D0F},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Crc16(reinterpret_cast<const uint8_t*>(c.data.data()), c.data.size()), c.crc) << c.data;
  }
}

TEST(Frame, LayoutAsDocumented) {
  Request r;
  r.op = Op::NoOp;
  r.addr = 1;
  // Sync byte, address, control, payload length 0, sequence 7, command 1, then two CRC bytes. The
  // CRC covers what lies between the sync byte and itself.
  EXPECT_EQ(Encode(EncodeRequest(r, 7, 0)), (Bytes{0xA5, 0x01, 0x00, 0x00, 0x07, 0x01, 0xEB, 0x32}));
  // A reply: the reply bit, then status, aux, position, error, points, outcome, little-endian.
  Reply rep{0x21, 0x04, -2, 0x1234, 5};
  Bytes b = Encode(EncodeReply(3, 9, 8, rep, Outcome::RefusedFull));
  ASSERT_EQ(b.size(), static_cast<size_t>(kReplyFrameBytes));
  EXPECT_EQ(Bytes(b.begin(), b.begin() + 6), (Bytes{0xA5, 3, 0x80, 10, 9, 8}));
  // The position -2 fills four bytes as FE FF FF FF, and the error 0x1234 goes out as 34 12. The
  // closing 1 is the outcome, RefusedFull. The CRC after it is not compared here.
  EXPECT_EQ(Bytes(b.begin() + 6, b.begin() + 16), (Bytes{0x21, 0x04, 0xFE, 0xFF, 0xFF, 0xFF, 0x34, 0x12, 5, 1}));
}

// Every command's arguments arrive as sent, extremes of each field included.
TEST(Frame, EveryCommandRoundTrips) {
  // The extremes and -1 show that all four bytes and the sign of a point survive.
  const int32_t points[7] = {INT32_MIN, -1, 0, 1, 1000, 123456789, INT32_MAX};
  struct Case {
    Op op;
    std::vector<int32_t> args;
    int npoints;
  } cases[] = {
      {Op::NoOp, {}, 0},
      {Op::DefineStatus, {0xC9}, 0},
      {Op::SetIoCtrl, {24}, 0},
      {Op::StopMotor, {0x22}, 0},
      {Op::ClearBits, {}, 0},
      {Op::SetGain, {-32768, 32767, -1, 0, 255, 0, 4000, 1, 200}, 0},
      {Op::SetPhase, {-5, 70000, 170}, 0},
      {Op::LoadTraj, {0x93, INT32_MIN, INT32_MAX, 343, 0}, 0},
      {Op::SetHoming, {0x21}, 0},
      {Op::ResetRelHome, {}, 0},
      {Op::InitPath, {}, 0},
      {Op::AddPathpoints, {7, 1953}, 7},
      {Op::AddPathpoints, {1, 30}, 1},
      {Op::StartPathMode, {0}, 0},
  };
  for (const Case& c : cases) {
    Request r;
    r.op = c.op;
    r.addr = 2;
    for (int32_t a : c.args) r.args[r.nargs++] = a;
    r.npoints = c.npoints;
    // Set for every command; with npoints at 0 the pointer has no points to offer.
    r.points = points;
    FrameParser parser;
    // Sequence 200 lies above the signed byte range and first index 70000 above 16 bits, so a
    // field too narrow for the index would fail the check below.
    std::vector<Frame> got = Parse(Encode(EncodeRequest(r, 200, 70000)), parser);
    ASSERT_EQ(got.size(), 1u) << OpName(c.op);
    Request back;
    uint32_t first = 0;
    // Room for the largest batch, 7 points, which the decoder is given for what it unpacks.
    int32_t store[7];
    ASSERT_TRUE(DecodeRequest(got[0], back, first, store)) << OpName(c.op);
    EXPECT_EQ(back.op, c.op);
    EXPECT_EQ(back.addr, 2);
    ASSERT_EQ(back.nargs, r.nargs) << OpName(c.op);
    for (int i = 0; i < r.nargs; ++i) EXPECT_EQ(back.args[i], r.args[i]) << OpName(c.op) << " arg " << i;
    ASSERT_EQ(back.npoints, c.npoints);
    for (int i = 0; i < c.npoints; ++i) EXPECT_EQ(back.points[i], points[i]);
    // Only a path batch carries the index of its first point.
    if (c.op == Op::AddPathpoints) {
      EXPECT_EQ(first, 70000u);
    }
    // The predicted size must match the encoded one. Sequence and index are 0 here, unlike above,
    // since their values do not change the length.
    EXPECT_EQ(RequestFrameBytes(r), static_cast<int>(Encode(EncodeRequest(r, 0, 0)).size()));
  }
}

TEST(Frame, MalformedRequestsAreNotDecoded) {
  struct Case {
    const char* what;
    uint8_t cmd, len;
  } cases[] = {
      {"command 0", 0, 0}, {"command beyond the last", 14, 0}, {"payload too short", 8, 13},
      {"payload too long", 2, 2}, {"batch of no points", 12, 7}, {"batch of 8 points", 12, 7 + 32},
  };
  for (const Case& c : cases) {
    // Built by hand and never passed through the parser, so the decoder itself has to refuse a bad
    // command or length.
    Frame f;
    f.addr = 1;
    f.cmd = c.cmd;
    f.len = c.len;
    // Byte 6 is the batch's point count. With 8 there, count and length agree (7 + 8 * 4 = 39), so
    // the refusal is for the batch size and not for a mismatch.
    if (c.cmd == 12 && c.len > 7) f.payload[6] = 8;
    Request r;
    uint32_t first;
    int32_t store[7];
    EXPECT_FALSE(DecodeRequest(f, r, first, store)) << c.what;
  }
}

// The receiver finds the good frames whatever stands around them.
TEST(FrameParser, ResynchronisesAfterGarbageAndCutFrames) {
  Request r;
  r.op = Op::StopMotor;
  r.addr = 1;
  r.args[r.nargs++] = 5;
  const Bytes good = Encode(EncodeRequest(r, 1, 0));
  // The reply carries command 4, the code of StopMotor, so the check on the first frame's command
  // also holds where this reply is the only frame found.
  const Bytes other = Encode(EncodeReply(2, 3, 4, Reply{}, Outcome::Accepted));
  Bytes damaged = good;
  damaged[7] ^= 0x40;
  auto cat = [](std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
  };
  // In the case cut after 7 bytes, the parser takes the first bytes of the next frame for the
  // missing CRC. When the check fails it must search those bytes again, or that frame is lost. In
  // the 48-byte case the claimed payload never arrives in full, yet the good frame behind the
  // header must come out.
  struct Case {
    const char* what;
    Bytes bytes;
    size_t frames;
  } cases[] = {
      {"garbage before", cat({{0x00, 0x13, 0xA5, 0xA5, 0xFF}, good}), 1},
      {"cut frame before", cat({Bytes(good.begin(), good.begin() + 5), good}), 1},
      {"cut frame after its header", cat({Bytes(good.begin(), good.begin() + 7), other}), 1},
      {"damaged frame before", cat({damaged, good}), 1},
      {"header claiming 48 bytes, then a short frame", cat({{0xA5, 0x01, 0x00, 48, 0, 1}, good}), 1},
      {"two frames back to back", cat({good, other}), 2},
      {"sync bytes only", Bytes(60, 0xA5), 0},
      {"reserved control bits", cat({{0xA5, 0x01, 0x01, 0x00, 0x00, 0x01, 0x00, 0x00}, good}), 1},
  };
  for (const Case& c : cases) {
    // A new parser for each case, so bytes left over from one cannot help or spoil the next.
    FrameParser parser;
    std::vector<Frame> got = Parse(c.bytes, parser);
    ASSERT_EQ(got.size(), c.frames) << c.what;
    if (c.frames > 0) {
      EXPECT_EQ(got[0].cmd, CommandCode(Op::StopMotor)) << c.what;
    }
  }
  // A damaged frame alone is never taken, whichever byte is hit.
  for (size_t at = 0; at < good.size(); ++at) {
    // Lowest bit, highest bit and the whole byte. A CRC of 16 bits detects any error confined to
    // one byte; a hit on the sync or length byte must not yield a frame either.
    for (int flip : {0x01, 0x80, 0xFF}) {
      Bytes b = good;
      b[at] ^= static_cast<uint8_t>(flip);
      FrameParser parser;
      EXPECT_TRUE(Parse(b, parser).empty()) << "byte " << at << " ^ " << flip;
    }
  }
}

}  // namespace
