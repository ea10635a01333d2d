// Path streaming: the controller traffic around the generator.
//
// Only X's buffer is measured; Y and Z get the same points in the same batches and are
// taken to run in step with it.
//
// A tick keeps its share of the line. X's buffer is topped up above bufSize as long as the
// tick's bus time allows, counted in the wire time of each exchange; a buffer that the
// running path could empty before the next tick is topped up whatever the time. The first
// fill of a path is thus spread over ticks on a slow line, and path mode starts once the
// buffer is full (or the whole path is queued), so a path never starts on a short buffer:
//
//   points queued
//   bufSize |      ______ started  ____  ____
//           |    _|      \_______/    \/    \   (topped up within the tick's share,
//   2/3 buf |  _|                              and always above two ticks' points)
//           |_|
//           +----------------------------------> ticks
//
// X's count from its last reply is an upper bound (the buffer only drains between
// replies): while it shows room, a batch goes out at once and its reply gives the fresh
// count; only a buffer that looked full is asked again with a no-op.
//
// Every start is confirmed on every path axis (path_start.h). Once started, a path axis
// found out of path mode before the path's last point was queued has stopped short (its
// buffer ran dry, a watchdog stop, its servo off): the call says so and starts nothing, so
// the run stops where the machine stands. Only a path at rest under a feed hold may run
// dry and be started again.
#include "corvane/path_stream.h"

#include "vekbus/vekbus.h"

namespace corvane {

namespace {

// Wire time of one exchange on the line (docs/protocol.md): request and reply frames of 8
// bytes plus payload (a reply carries 10), 10 bits a byte, and the controller's turnaround.
constexpr double kByteSeconds = 10.0 / VEK_BAUD;
constexpr double kTurnaroundSeconds = 0.002;
constexpr int kFrameBytes = 8, kReplyPayloadBytes = 10, kBatchHeaderBytes = 7;

double ExchangeSeconds(int payloadBytes) {
  return (2 * kFrameBytes + payloadBytes + kReplyPayloadBytes) * kByteSeconds + kTurnaroundSeconds;
}

double BatchSeconds(const PathParams& p, int points) {
  uint8_t addr[3];
  return PathAxes(p, addr) * ExchangeSeconds(kBatchHeaderBytes + 4 * points);
}

// The supervisor's tick (a third of the time a full buffer lasts, as start-up sets it) and
// the share of it that streaming may take beyond what keeps the buffer from running dry.
constexpr double kTickShare = 0.4;
double StreamingBudget(const PathParams& p) {
  if (p.pathFreq <= 0) return 1e9;
  return kTickShare * (p.bufSize * 1000 / p.pathFreq / 3) / 1000.0;
}

struct Batch {
  int count = 0;
  int32_t axis[3][kMaxBatchPoints];  // X, Y, Z counts, filled in step
};

// Generates up to 7 points, stopping after the final one.
void FillBatch(Planner* pl, Batch* b) {
  PathCounts c;
  while (b->count < kMaxBatchPoints) {
    const int r = GetNextPathPoint(&pl->state, &pl->list, pl->params, &c);
    if (r == kPointNone) break;
    b->axis[0][b->count] = c.x;
    b->axis[1][b->count] = c.y;
    b->axis[2][b->count] = c.z;
    ++b->count;
    if (r == kPointFinal) break;
  }
}

bool SendBatch(const PathParams& p, const Batch& b) {
  uint8_t addr[3];
  const int axes = PathAxes(p, addr);
  for (int i = 0; i < axes; ++i) {
    if (!ServoAddPathpoints(addr[i], b.count, b.axis[i], p.pathFreq)) return false;
  }
  return true;
}

// Refreshes Y's and Z's status for the console when no points go out.
bool PollOtherAxes(const PathParams& p) {
  if (!VekNoOp(p.yAddr)) return false;
  return p.zAddr == 0 || VekNoOp(p.zAddr);
}

}  // namespace

float InitPath(Planner* pl) {
  const float total = ResetPath(&pl->state, &pl->list);
  pl->stream = StreamState{};
  uint8_t addr[3];
  const int axes = PathAxes(pl->params, addr);
  for (int i = 0; i < axes; ++i) {
    const uint8_t keep = ServoGetStopCtrl(addr[i]) & kStopKeepBit;
    if (!ServoStopMotor(addr[i], keep)) return 0.0f;
  }
  for (int i = 0; i < axes; ++i) ServoInitPath(addr[i]);  // results ignored
  return total;
}

namespace {

int StartResultCode(StartResult r) {
  switch (r) {
    case StartResult::kConfirmed: return 0;
    case StartResult::kAxisStopped: return kStreamStopped;
    case StartResult::kNotHeard:
    case StartResult::kCommFail: break;
  }
  return kStreamCommFail;
}

}  // namespace

int AddPathPoints(Planner* pl) {
  const PathParams& p = pl->params;
  PathState& st = pl->state;
  // A feed hold at rest: nothing changes, so no traffic at all.
  if (p.feedPerTick == 0.0f && st.speed == 0.0f) return st.curSeg;
  // Standing still since the last point (a hold came to rest): a buffer that ran dry since
  // left the axes where the path stands, and the path is simply started again.
  const bool atRest = st.speed == 0.0f;

  const double budget = StreamingBudget(p);
  double spent = 0;    // wire time of this call's exchanges, s
  bool fresh = false;  // X's count comes from a reply of this call
  bool sent = false, full = false;
  while (!st.finished) {
    const int waiting = ServoGetNPoints(p.xAddr);
    if (waiting > p.bufSize || waiting > kMaxQueuedPoints) {
      if (fresh) {
        full = true;
        break;
      }
      if (!VekNoOp(p.xAddr)) return kStreamCommFail;  // it may have drained since
      spent += ExchangeSeconds(0);
      fresh = true;
      continue;
    }
    const bool running = ServoGetAux(p.xAddr) & kAuxPathRunning;
    const int floor = running ? 2 * p.bufSize / 3 : 0;  // two ticks' points
    if (sent && waiting > floor && spent + BatchSeconds(p, kMaxBatchPoints) > budget) break;
    Batch batch;
    FillBatch(pl, &batch);
    if (!SendBatch(p, batch)) return kStreamCommFail;
    spent += BatchSeconds(p, batch.count);
    fresh = sent = true;
  }
  if (full && !sent && !PollOtherAxes(p)) return kStreamCommFail;  // Y and Z heard nothing
  // Every path axis has answered in this call: a started path that any of them has left
  // before its last point was queued stopped short. It is not started again.
  if (pl->stream.running && (sent || full) && !PathAxesRunning(p)) {
    if (!atRest) return kStreamStopped;
    pl->stream.running = false;
  }
  if ((full || st.finished) && !(ServoGetAux(p.xAddr) & kAuxPathRunning)) {
    const int r = StartResultCode(StartPathConfirmed(p));
    if (r != 0) return r;
    pl->stream.running = true;
  }
  return st.finished ? kStreamDone : st.curSeg;
}

}  // namespace corvane
