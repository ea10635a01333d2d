// Path streaming: the controller traffic around the generator.
//
// Only X's buffer is measured; Y and Z get the same points in the same batches and are
// taken to run in step with it.
#include "corvane/path_stream.h"

#include "vekbus/vekbus.h"

namespace corvane {

namespace {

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
  uint8_t addr[3];
  const int axes = PathAxes(pl->params, addr);
  for (int i = 0; i < axes; ++i) {
    const uint8_t keep = ServoGetStopCtrl(addr[i]) & kStopKeepBit;
    if (!ServoStopMotor(addr[i], keep)) return 0.0f;
  }
  for (int i = 0; i < axes; ++i) ServoInitPath(addr[i]);  // results ignored
  return total;
}

int AddPathPoints(Planner* pl) {
  const PathParams& p = pl->params;
  PathState& st = pl->state;
  // A feed hold at rest: nothing changes, so no traffic at all.
  if (p.feedPerTick == 0.0f && st.speed == 0.0f) return st.curSeg;

  while (!st.finished) {
    if (!VekNoOp(p.xAddr)) return kStreamCommFail;
    const int waiting = ServoGetNPoints(p.xAddr);
    if (waiting > p.bufSize || waiting > kMaxQueuedPoints) {
      if (!PollOtherAxes(p)) return kStreamCommFail;
      break;
    }
    Batch batch;
    FillBatch(pl, &batch);
    if (!SendBatch(p, batch)) return kStreamCommFail;
  }
  if (!(ServoGetAux(p.xAddr) & kAuxPathRunning) &&
      !ServoStartPathMode(p.groupAddr, p.leaderAddr))
    return kStreamCommFail;
  return st.finished ? kStreamDone : st.curSeg;
}

}  // namespace corvane
