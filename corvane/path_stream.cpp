// Path streaming: the controller traffic around the generator.
//
// Only X's buffer is measured; Y and Z get the same points in the same batches and run in
// step with it, since every path axis starts at the same moment and plays one point a
// path tick.
//
// A tick keeps its share of the line. The batches go out as one round of exchanges, X, Y,
// Z for each batch in turn, and a tick sends that sequence on from where the last one
// stopped while the wire time of its exchanges stays within the share: a tick may end
// between X's batch and Y's, and the next tick begins with the axes still owed it. So the
// line carries, tick after tick, about the same number of exchanges (one tick's points on
// every axis), not whole rounds of three. An axis whose buffer the running path could
// empty before the next tick gets its batch whatever the time.
//
//   tick n   ... X7  Y7  Z7  X8 |            the share ends after X's batch 8
//   tick n+1  Y8  Z8  X9  Y9  Z9  X10 |      Y and Z get batch 8 first
//
// The first fill of a path is thus spread over ticks on a slow line; path mode starts once
// every axis has the same points and X's buffer is full (or the whole path is queued), so
// a path never starts on a short buffer, and its start with the confirming polls waits for
// a tick with room for them:
//
//   points queued
//   bufSize |      ______ started  ____  ____
//           |    _|      \_______/    \/    \   (topped up within the tick's share,
//   2/3 buf |  _|                              and always above two ticks' points)
//           |_|
//           +----------------------------------> ticks
//
// An axis's count from its last reply is an upper bound (a buffer only drains between
// replies); one read in an earlier tick is taken less a tick's points, so no no-op goes
// out just to read it, and each batch's reply gives the fresh count. Every path axis
// answers in every call, a batch or a no-op (under a feed hold at rest, a no-op only), so
// the console's view of each is this tick's and its watchdog is fed.
//
// Every start is confirmed on every path axis (path_start.h). Once started, a path axis
// found out of path mode before it had the path's last point has stopped short (its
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
constexpr int kStartPayloadBytes = 1;  // the group start: leader address, no reply

double ExchangeSeconds(int payloadBytes) {
  return (2 * kFrameBytes + payloadBytes + kReplyPayloadBytes) * kByteSeconds + kTurnaroundSeconds;
}

double BatchSeconds(int points) { return ExchangeSeconds(kBatchHeaderBytes + 4 * points); }

// The group start and the no-op to each path axis that confirms it.
double StartSeconds(int axes) {
  return (kFrameBytes + kStartPayloadBytes) * kByteSeconds + axes * ExchangeSeconds(0);
}

// The supervisor's tick in whole milliseconds: a third of the time a full buffer lasts,
// as start-up sets it (0 for a rate or depth that gives none).
int64_t TickMs(const PathParams& p) {
  return p.pathFreq > 0 && p.bufSize > 0 ? int64_t{p.bufSize} * 1000 / p.pathFreq / 3 : 0;
}

// Points a path axis plays in one tick.
int TickPoints(const PathParams& p) { return static_cast<int>(p.pathFreq * TickMs(p) / 1000); }

// The share of a tick that streaming may take on the line. It carries a tick's points to
// three axes at 120 points per second: five batches, 36.5 ms of an 83 ms tick with a
// buffer of 30.
constexpr double kTickShare = 0.45;
double StreamingBudget(const PathParams& p) { return kTickShare * TickMs(p) / 1000.0; }

// One call's exchanges: their wire time against the share, and which path axes answered.
// Wire time, not the time the calls took, so that a tick's plan is the same on every
// machine and in virtual time; a line slower than its wire ends its ticks later, and never
// runs a buffer dry (the round goes on while an axis could).
class TickLine {
 public:
  explicit TickLine(double budget) : budget_(budget) {}

  // The first batch of a call goes whatever the time, so that streaming always advances.
  bool Allows(double seconds) const { return !batchSent_ || wire_ + seconds <= budget_; }
  void Exchanged(double seconds, int axis, bool answered = true) {
    wire_ += seconds;
    heard[axis] = answered;
  }
  void BatchSent(double seconds, int axis) {
    Exchanged(seconds, axis);
    batchSent_ = true;
  }

  bool heard[3] = {false, false, false};

 private:
  double budget_;
  double wire_ = 0;
  bool batchSent_ = false;
};

// The axis plays the started path, as its last reply tells: its buffer drains.
bool Playing(const StreamState& s, uint8_t addr) { return s.running && (ServoGetAux(addr) & VEK_AUX_PATH_MODE); }

// Points waiting in a path axis's buffer now, as far as its last reply tells: the count of
// a reply in this call, or of one in an earlier tick less the points played in a tick since.
int Waiting(const PathParams& p, const StreamState& s, const TickLine& t, int axis, uint8_t addr) {
  const int read = ServoGetNPoints(addr);
  return t.heard[axis] || !Playing(s, addr) ? read : read - TickPoints(p);
}

// A path axis's buffer could run dry before the next tick: it plays the path and holds no
// more than two ticks' points. The round of batches goes on until none could.
bool AnyCouldRunDry(const PathParams& p, const StreamState& s, const TickLine& t) {
  uint8_t addr[3];
  const int axes = PathAxes(p, addr);
  for (int i = 0; i < axes; ++i) {
    if (Playing(s, addr[i]) && Waiting(p, s, t, i, addr[i]) <= 2 * p.bufSize / 3) return true;
  }
  return false;
}

// X's buffer holds more than bufSize points (an estimate from an earlier tick may leave it
// a few points above), or its last reply counted more than 87.
bool XFull(const PathParams& p, const StreamState& s, const TickLine& t) {
  return Waiting(p, s, t, 0, p.xAddr) > p.bufSize || ServoGetNPoints(p.xAddr) > kMaxQueuedPoints;
}

// Generates up to 7 points, stopping after the final one.
void FillBatch(Planner* pl, PathBatch* b) {
  PathCounts c;
  b->count = 0;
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

// Sends the last batch to the axis owed it, when the share allows or an axis needs it.
// 1 sent, 0 left for the next tick, kStreamCommFail.
int SendOwed(Planner* pl, const uint8_t* addr, int axes, TickLine* t) {
  StreamState& s = pl->stream;
  const int i = s.nextAxis;
  const double seconds = BatchSeconds(s.batch.count);
  if (!t->Allows(seconds) && !AnyCouldRunDry(pl->params, s, *t)) return 0;
  if (!ServoAddPathpoints(addr[i], s.batch.count, s.batch.axis[i], pl->params.pathFreq)) return kStreamCommFail;
  t->BatchSent(seconds, i);
  s.nextAxis = (i + 1) % axes;
  return 1;
}

// With every axis in step: generates the next batch and sends it to X when X's buffer has
// room and the share allows (or an axis needs it). 1 sent, 0 nothing more this tick (*full
// when X's buffer is full enough), kStreamCommFail.
int SendNew(Planner* pl, TickLine* t, bool* full) {
  const PathParams& p = pl->params;
  StreamState& s = pl->stream;
  if (XFull(p, s, *t)) {
    *full = true;
    return 0;
  }
  if (!t->Allows(BatchSeconds(kMaxBatchPoints)) && !AnyCouldRunDry(p, s, *t)) return 0;
  FillBatch(pl, &s.batch);
  if (!ServoAddPathpoints(p.xAddr, s.batch.count, s.batch.axis[0], p.pathFreq)) return kStreamCommFail;
  t->BatchSent(BatchSeconds(s.batch.count), 0);
  s.nextAxis = 1;
  return 1;
}

// The tick's batches: first those owed from the last tick, then new ones until X's buffer
// is full, the path is all generated or the share is spent. Under a feed hold at rest
// nothing new is generated. 0 or kStreamCommFail.
int StreamBatches(Planner* pl, const uint8_t* addr, int axes, TickLine* t, bool holdAtRest, bool* full) {
  for (;;) {
    int r;
    if (pl->stream.nextAxis != 0) {
      r = SendOwed(pl, addr, axes, t);
    } else if (pl->state.finished || holdAtRest) {
      return 0;
    } else {
      r = SendNew(pl, t, full);
    }
    if (r <= 0) return r;
  }
}

// A no-op to every path axis that has not answered in this call, so that the console's
// view of each is this tick's.
bool PollUnheard(const uint8_t* addr, int axes, TickLine* t) {
  for (int i = 0; i < axes; ++i) {
    if (t->heard[i]) continue;
    if (!VekNoOp(addr[i])) return false;
    t->Exchanged(ExchangeSeconds(0), i);
  }
  return true;
}

// Empties every path buffer for the new path (results ignored: a controller that did not
// answer shows at its next exchange).
void EmptyBuffers(const uint8_t* addr, int axes, TickLine* t) {
  for (int i = 0; i < axes; ++i) {
    t->Exchanged(ExchangeSeconds(0), i, ServoInitPath(addr[i]) != 0);
  }
}

// A path axis out of path mode that did not have the path's last point before this call.
bool StoppedShort(const uint8_t* addr, int axes, const bool* through) {
  for (int i = 0; i < axes; ++i) {
    if (!through[i] && !(ServoGetAux(addr[i]) & VEK_AUX_PATH_MODE)) return true;
  }
  return false;
}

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

float InitPath(Planner* pl) {
  const float total = ResetPath(&pl->state, &pl->list);
  pl->stream = StreamState{};
  uint8_t addr[3];
  const int axes = PathAxes(pl->params, addr);
  for (int i = 0; i < axes; ++i) {
    const uint8_t keep = ServoGetStopCtrl(addr[i]) & kStopKeepBit;
    if (!ServoStopMotor(addr[i], keep)) return 0.0f;
  }
  return total;
}

int AddPathPoints(Planner* pl) {
  const PathParams& p = pl->params;
  PathState& st = pl->state;
  StreamState& s = pl->stream;
  uint8_t addr[3];
  const int axes = PathAxes(p, addr);
  // A feed hold at rest, every axis given the same points: nothing changes, and a poll of
  // each path axis is all the tick sends (a lost line or a stop still shows).
  const bool holdAtRest = p.feedPerTick == 0.0f && st.speed == 0.0f;
  if (holdAtRest && s.nextAxis == 0) {
    s.restedInHold = true;
    TickLine idle{0};
    return PollUnheard(addr, axes, &idle) ? st.curSeg : kStreamCommFail;
  }
  // Resumed after a hold came to rest: the axes may still play the hold's last points, and
  // a batch would join the queue of an axis still in path mode but wait for a start on one
  // that ran dry, which would then stand while the other ran the path alone. So nothing
  // goes out but polls until every path axis has run dry; then the path starts on all.
  TickLine t{StreamingBudget(p)};
  if (s.restedInHold) {
    if (!PollUnheard(addr, axes, &t)) return kStreamCommFail;
    for (int i = 0; i < axes; ++i) {
      if (ServoGetAux(addr[i]) & VEK_AUX_PATH_MODE) return st.curSeg;
    }
    s.restedInHold = false;
    s.running = false;
  }
  // Standing still since the last point (a hold came to rest): a buffer that ran dry since
  // left the axes where the path stands, and the path is simply started again.
  const bool atRest = st.speed == 0.0f;
  bool through[3];  // the axis had the path's last point before this call
  for (int i = 0; i < axes; ++i) through[i] = st.finished && (s.nextAxis == 0 || i < s.nextAxis);
  if (!s.emptied) {
    EmptyBuffers(addr, axes, &t);
    s.emptied = true;
  }
  bool full = false;
  if (!through[axes - 1]) {
    if (StreamBatches(pl, addr, axes, &t, holdAtRest, &full) != 0) return kStreamCommFail;
    if (!PollUnheard(addr, axes, &t)) return kStreamCommFail;
    // Every path axis has answered in this call: a started path that any of them has left
    // before it had the path's last point stopped short. It is not started again.
    if (s.running && StoppedShort(addr, axes, through)) {
      if (!atRest) return kStreamStopped;
      s.running = false;
    }
  }
  const bool inStep = s.nextAxis == 0;
  if (inStep && (full || st.finished) && !(ServoGetAux(p.xAddr) & VEK_AUX_PATH_MODE)) {
    if (!t.Allows(StartSeconds(axes))) return st.curSeg;  // the next tick starts it
    const int r = StartResultCode(StartPathConfirmed(p));
    if (r != 0) return r;
    s.running = true;
  }
  return st.finished && inStep ? kStreamDone : st.curSeg;
}

}  // namespace corvane
