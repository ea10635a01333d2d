// The host's reading of replies on any bytes from the line, as the serial port reads them:
// a request goes out, frames are hunted in what comes back, and only a reply from the
// addressed controller with the request's sequence number and command is taken. Each taken
// reply reads back to the same frame (every field is kept), and the next request starts
// with a fresh hunt, as a new attempt does.
// Input: the first request's address and command, then the bytes received as the records
// of fuzz/frame_records.h.
#include <cstdlib>
#include <cstring>

#include "fuzz/frame_records.h"
#include "vekbus/frame.h"
#include "vekbus/port.h"
#include "vekbus/wire.h"

using namespace vekbus;

namespace {

bool SameFrame(const Frame& a, const Frame& b) {
  return a.addr == b.addr && a.reply == b.reply && a.seq == b.seq && a.cmd == b.cmd && a.len == b.len &&
         std::memcmp(a.payload, b.payload, a.len) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  Request request;
  request.addr = static_cast<uint8_t>(1 + data[0] % 254);
  request.op = static_cast<Op>(data[1] % 13);
  if (request.op == Op::AddPathpoints) request.op = Op::InitPath;  // the batch is the host's own
  if (request.op == Op::StartPathMode) request.args[0] = request.addr;  // a start that is answered
  uint8_t seq = data[1];
  Frame sent = EncodeRequest(request, seq, 0);

  FrameParser parser;
  for (const uint8_t byte : fuzz::LineBytes(data + 2, size - 2)) {
    if (!parser.push(byte)) continue;
    const Frame& f = parser.frame();
    if (!f.reply || f.addr != request.addr || f.seq != sent.seq || f.cmd != sent.cmd) continue;
    Reply reply;
    Outcome outcome;
    if (!DecodeReply(f, reply, outcome)) {
      if (f.len == kReplyPayloadBytes) std::abort();  // a reply's length, yet refused
      continue;
    }
    if (!SameFrame(EncodeReply(f.addr, f.seq, f.cmd, reply, outcome), f)) std::abort();
    // Answered: the next request to the same controller, on a fresh hunt.
    sent = EncodeRequest(request, ++seq, 0);
    parser.clear();
  }
  return 0;
}
