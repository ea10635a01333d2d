// Dry run and check of a G-code program through the headless console.
//
// A run is what an operator does, in virtual time:
//
//   OK, start-up tick (homing: Yes, or No and All ON)
//   [--origin: manual line "G00 ..." + Execute, wait, Set All]
//   Open, Start ──> tick, advance the clock to the next tick (sampling the axes), ...
//        ^            │ the program stopped:
//        │            ├─ for an operator's action (M00, M03, M05, M06, unknown M):
//        └────────────┤     wait until Start is enabled again, press it
//                     └─ at its end, on an error, a limit, a servo or the network:
//                          tick on until nothing moves, then report
//
// The supervisor's own tick decides everything; this file only watches the run state,
// the messages and the listing, as the operator would.
#include "tools/tando_sim/dry_run.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "config/counts.h"
#include "config/simulated_machine.h"
#include "corvane/corvane.h"
#include "gcode/interpreter.h"
#include "tools/tando_sim/file_io.h"
#include "vekbus/sim.h"
#include "vekbus/vekbus.h"

namespace {

constexpr double kSampleStepSeconds = 0.01;  // plot resolution between supervisor ticks
constexpr int kSetupTicks = 100000;          // ticks allowed for the set-up moves
constexpr double kHomingLimitSeconds = 3600; // machine time after which homing is given up
constexpr double kWatchdogSeconds = 2.0;    // the controllers' own stop when no command comes
constexpr const char* kPowerNotice = "Please turn on Servo Controller Power";
// --path of a program of more lines is reduced to about this many pieces and points.
constexpr size_t kFullPathLines = 200000;
constexpr size_t kReducedPieces = 50000;
constexpr size_t kReducedPathPoints = 400000;

double Machine(int32_t counts, float scale) { return counts / static_cast<double>(scale); }

}  // namespace

DryRun::DryRun(const SimOptions& options) : options_(options) {
  if (!options_.port.empty()) machine_.usePort();
}

DryRun::~DryRun() {
  if (warnings_.valid()) warnings_.wait();  // the scan reads the console's program buffer
  if (trace_) std::fclose(trace_);
  if (console_) console_->FormClose();  // the window closes: the network shuts down
  console_.reset();
  VekSetMessageHandler(nullptr, nullptr);
  if (!tempDir_.empty()) {
    for (const char* name : {"/tando.ini", "/tando.tll"}) std::remove((tempDir_ + name).c_str());
    rmdir(tempDir_.c_str());
  }
}

// ---- The operator's side -------------------------------------------------------------

Answer DryRun::AskYesNoCancel(const char*) { return options_.home ? Answer::Yes : Answer::No; }

std::optional<std::string> DryRun::ChooseProgramFile() { return options_.program; }

void DryRun::ListingChanged(const char* const*, int, int) { ObserveLine(); }

// Homing waits without a limit of its own: a search that never finds its switch is given
// up as an operator would give it up, with a key.
bool DryRun::PollInput() {
  homingGaveUp_ = machine_.time() > kHomingLimitSeconds;
  return homingGaveUp_;
}

void DryRun::OnMessage(const char* text, int, void* user) { static_cast<DryRun*>(user)->Message(text); }

// What a message the operator sees means for the run.
DryRun::Stop DryRun::StopOf(const char* text) {
  struct Known {
    const char* text;
    bool prefix;
    Stop stop;
  };
  static const Known kKnown[] = {
      // The operator's requests of a block come in one message; its first line tells.
      {"Turn on spindle", true, Stop::OperatorAction},
      {"Turn off spindle", true, Stop::OperatorAction},
      {"Change tool to T", true, Stop::OperatorAction},
      {"Turn on mist coolant", true, Stop::OperatorAction},
      {"Turn on flood coolant", true, Stop::OperatorAction},
      {"Turn off coolant", true, Stop::OperatorAction},
      {"Unrecognized M code: ", true, Stop::OperatorAction},
      {"Invalid tool number", false, Stop::ToolError},
      {"Syntax error", false, Stop::BlockError},
      {"Not supported here: ", true, Stop::BlockError},
      {"Machine not homed: ", true, Stop::BlockError},
      {"Invalid tool length offset", false, Stop::BlockError},
      {"Invalid arc data", false, Stop::BlockError},
      {"No feedrate specified", false, Stop::BlockError},
      {"Too many segments in a continuous path", false, Stop::BlockError},
      {"Programmed move exceeds the range of motion", false, Stop::Limit},
      {"Watchdog stop on ", true, Stop::Motion},
      {"Path points ran out on ", true, Stop::Motion},
      {"Move ended away from its target on ", true, Stop::Motion},
      {"VEK Communications Error!", false, Stop::Comm},
      {"At end of G-Code program.", false, Stop::Completed},
  };
  for (const Known& k : kKnown) {
    bool match = k.prefix ? std::strncmp(text, k.text, std::strlen(k.text)) == 0
                          : std::strcmp(text, k.text) == 0;
    if (match) return k.stop;
  }
  return Stop::None;
}

void DryRun::Message(const char* text) {
  Stop stop = StopOf(text);
  if (!counting_) {
    if (stop == Stop::Comm) setupComm_ = true;
    setupMessages_.push_back(text);
    return;
  }
  int line = checkLine_;
  double time = 0;  // a check takes no time
  if (line < 0) {
    ObserveLine();  // an M code's message comes before the listing moves on
    line = stop == Stop::BlockError ? console_->session().program.currentLine : LineRunning();
    time = Elapsed();
  }
  messages_.push_back({time, line, text});
  messageStops_.push_back(stop);
}

// ---- Set-up --------------------------------------------------------------------------

bool DryRun::Prepare(std::string& error) {
  if (!options_.tracePath.empty()) {
    trace_ = std::fopen(options_.tracePath.c_str(), "w");
    if (!trace_) {
      error = "cannot write " + options_.tracePath;
      return false;
    }
  }
  if (!options_.plotPath.empty()) {
    std::FILE* probe = std::fopen(options_.plotPath.c_str(), "wb");
    if (!probe) {
      error = "cannot write " + options_.plotPath;
      return false;
    }
    std::fclose(probe);
  }
  VekSetMessageHandler(&DryRun::OnMessage, this);
  return PrepareConfigDir(error) && StartUp(error) && SelectTool(error) &&
         MoveToOrigin(error) && LoadProgram(error);
}

// The console opens the port that "comport:" names; a dry run wants the simulated machine,
// or the port given with --port. When the file names another port, the console reads a
// copy that names the wanted one (a repeated key keeps its last value).
bool DryRun::PrepareConfigDir(std::string& error) {
  configDir_ = options_.dir;
  std::string prefix = configDir_.empty() ? "" : configDir_ + "/";
  MachineConfig probe{};
  size_t quiet = setupMessages_.size();
  bool readable = ReadMachineConfig(probe, (prefix + "tando.ini").c_str()) == 0;
  setupMessages_.resize(quiet);  // the console reports a bad file itself
  const std::string port = options_.port.empty() ? "SIM" : options_.port;
  if (!readable || probe.comport == port) return true;

  std::string ini, tll;
  if (!ReadWholeFile(prefix + "tando.ini", ini)) return true;
  bool haveTll = ReadWholeFile(prefix + "tando.tll", tll);
  char pattern[] = "/tmp/tando-sim-XXXXXX";
  if (!mkdtemp(pattern)) {
    error = "cannot make a folder for the simulated machine's configuration";
    return false;
  }
  tempDir_ = pattern;
  ini += "\ncomport: " + port + "\n";
  bool written = WriteWholeFile(tempDir_ + "/tando.ini", ini) &&
                 (!haveTll || WriteWholeFile(tempDir_ + "/tando.tll", tll));
  if (!written) {
    error = "cannot write the simulated machine's configuration under " + tempDir_;
    return false;
  }
  configDir_ = tempDir_;
  return true;
}

std::string DryRun::SetupFailure(const char* what) const {
  std::string text = what;
  for (std::string m : setupMessages_) {
    std::replace(m.begin(), m.end(), '\n', ' ');  // a reason on its second line
    if (m != kPowerNotice) text += ": " + m;
  }
  return text;
}

bool DryRun::StartUp(std::string& error) {
  vekbus::SimConfig sim;
  // --port SIM: the simulated machine behind the port runs on the wall clock, as the run does.
  sim.clock = machine_.onPort() ? vekbus::Clock::Wall : vekbus::Clock::Virtual;
  sim.instantMoves = options_.check;
  sim.watchdogSeconds = kWatchdogSeconds;
  MachineConfig machine{};
  size_t quiet = setupMessages_.size();
  std::string prefix = configDir_.empty() ? "" : configDir_ + "/";
  if (ReadMachineConfig(machine, (prefix + "tando.ini").c_str()) == 0) PlaceHomeSwitches(machine, sim);
  setupMessages_.resize(quiet);  // the console reports a bad file itself
  vekbus::SimConfigure(sim);

  console_ = std::make_unique<Console>(this, configDir_);
  console_->OKButtonClick();
  machine_.start();
  console_->StartupTimerTimer();
  const Controls& c = console_->controls();
  if (c.MainForm.closed || !c.PathTimer.enabled) {
    error = SetupFailure(homingGaveUp_ ? "homing found no home within an hour of machine time"
                                       : "start-up failed");
    return false;
  }
  intervalSeconds_ = c.PathTimer.intervalMs / 1000.0;
  if (!options_.home) console_->AllOnButtonClick();
  const size_t before = setupMessages_.size();
  if (!WaitUntilIdle() || setupMessages_.size() > before) {  // a message here would go unreported
    error = SetupFailure("the machine did not come to rest after start-up");
    return false;
  }
  return true;
}

// Ticks until the supervisor has enabled the motion controls again (everything at rest).
bool DryRun::WaitUntilIdle() {
  for (int i = 0; i < kSetupTicks; ++i) {
    if (console_->controls().MainForm.closed) return false;
    if (console_->controls().StartButton.enabled) return true;
    Tick();
    WaitForNextTick();
  }
  return false;
}

// G43 H typed on the manual line, as an operator makes a tool's length active.
bool DryRun::SelectTool(std::string& error) {
  if (options_.toolOffset == 0) return true;
  char line[32];
  std::snprintf(line, sizeof line, "G43 H%d", options_.toolOffset);
  return ExecuteSetupLine(line, "cannot make the tool length active", error);
}

// Types one line on the manual line and presses Execute; false, with `failure` and the
// messages it caused, when it showed a message or the machine did not come to rest.
bool DryRun::ExecuteSetupLine(const char* line, const char* failure, std::string& error) {
  console_->SetImmediateEditText(line);
  size_t before = setupMessages_.size();
  console_->ExecuteButtonClick();
  bool idle = WaitUntilIdle();
  if (setupMessages_.size() > before || !idle) {
    setupMessages_.erase(setupMessages_.begin(), setupMessages_.begin() + static_cast<long>(before));
    error = SetupFailure(failure);
    return false;
  }
  return true;
}

// As an operator would: the machine position typed as a rapid move while the origin is
// still 0 (Z carries the active tool length, as every rapid does), then Set All.
bool DryRun::MoveToOrigin(std::string& error) {
  if (!options_.hasOrigin) return true;
  const double* o = options_.originMachine;
  char line[160];
  std::snprintf(line, sizeof line, "G00 X%.6f Y%.6f Z%.6f", o[0], o[1],
                o[2] - console_->session().ActiveToolLength());
  if (!ExecuteSetupLine(line, "cannot move to the origin", error)) return false;
  console_->SetOrgButtonClick();
  return true;
}

bool DryRun::LoadProgram(std::string& error) {
  size_t before = setupMessages_.size();
  console_->OpenButtonClick();
  if (setupMessages_.size() > before) {
    error = setupMessages_.back() + ": " + options_.program;
    return false;
  }
  console_->SetContouringChecked(options_.contouring);
  return true;
}

// ---- Time ----------------------------------------------------------------------------

// Machine time; the last value seen once the network has been shut down.
double DryRun::Now() {
  if (console_ && console_->networkOpen()) lastTime_ = machine_.time();
  return lastTime_;
}

// Machine time since Start, to the microsecond (the servo tick does not divide it evenly).
double DryRun::Elapsed() { return std::round((Now() - startTime_) * 1e6) / 1e6; }

// One supervisor tick, as the timer fires it; WaitForNextTick then runs the clock on.
void DryRun::Tick() {
  Session& s = console_->session();
  double tickStart = Now();
  nextTick_ = tickStart + intervalSeconds_;
  int before = s.run.motionState;
  lineAtTick_ = s.program.currentLine;
  console_->PathTimerTimer();
  if (counting_ && s.run.motionState == kMotionPathStreaming && before != kMotionPathStreaming) ++paths_;
  if (!console_->networkOpen()) return;
  if (counting_) {
    for (int axis = 0; axis < 3; ++axis) machine_.axis(AxisOf(s.config, axis).addr, &lastAxis_[axis]);
  }
  if (trace_ && counting_) WriteTraceRow(tickStart);
}

// The machine runs on until the timer's next tick, sampled for the plot on the way.
void DryRun::WaitForNextTick() {
  if (!console_->networkOpen()) return;
  for (;;) {
    double now = machine_.time();
    if (nextTick_ - now <= 0) break;
    machine_.runUntil(sampling_ ? std::min(nextTick_, now + kSampleStepSeconds) : nextTick_);
    if (sampling_) Sample();
  }
  Now();
}

// Where the axes are now, and what the console is doing, for the plot.
void DryRun::Sample() {
  const Session& s = console_->session();
  ToolpathSample sample{};
  for (int axis = 0; axis < 3; ++axis) {
    AxisConfig ax = AxisOf(s.config, axis);
    vekbus::AxisView view{};
    machine_.axis(ax.addr, &view);
    sample.machine[axis] = static_cast<float>(Machine(view.actual, ax.scale));
  }
  int state = s.run.motionState;
  sample.kind = state == kMotionPointMove                              ? MoveKind::Rapid
                : state == kMotionPathStreaming || state == kMotionPathSent ? MoveKind::Feed
                                                                 : MoveKind::Other;
  std::vector<ToolpathSample>& samples = toolpath_.samples;
  if (!samples.empty() && samples.back().kind == sample.kind &&
      std::memcmp(samples.back().machine, sample.machine, sizeof sample.machine) == 0) {
    return;  // at rest
  }
  samples.push_back(sample);
}

// time_s, x, y, z (machine positions as the supervisor read them), motionState, and the
// file line of the console's current line (the block that runs next; empty at the end).
void DryRun::WriteTraceRow(double tickStart) {
  const Session& s = console_->session();
  double p[3];
  for (int axis = 0; axis < 3; ++axis) {
    AxisConfig ax = AxisOf(s.config, axis);
    p[axis] = Machine(ServoGetPos(ax.addr), ax.scale);
  }
  std::fprintf(trace_, "%.6f,%.6f,%.6f,%.6f,%d,", tickStart - startTime_, p[0], p[1], p[2],
               s.run.motionState);
  if (s.program.currentLine < s.program.lineCount) {
    std::fprintf(trace_, "%d", FileLine(s.program.currentLine));
  }
  std::fputc('\n', trace_);
}

// ---- Counting ------------------------------------------------------------------------

void DryRun::BeginCounting() {
  const Session& s = console_->session();
  counting_ = true;
  startTime_ = Now();
  observedLine_ = executedLine_ = s.program.currentLine;
  machine_.resetExtents();
  underrunBase_ = console_->underruns();
  for (int axis = 0; axis < 3; ++axis) {
    AxisConfig ax = AxisOf(s.config, axis);
    toolpath_.limitMin[axis] = ax.min;
    toolpath_.limitMax[axis] = ax.max;
  }
  if (options_.path) BeginPath();
  sampling_ = !options_.plotPath.empty();
  if (sampling_) Sample();
  if (trace_) std::fputs("time_s,x,y,z,motion_state,current_line\n", trace_);
}

// A piece per block, mostly of two points, with room made once rather than by doubling,
// which copies megabytes of the path into fresh memory again and again; or, for a program
// of many lines, a reduced path within a point budget and a tolerance of a part in 4000
// of the machine's largest travel (a pixel of a view showing the whole travel).
void DryRun::BeginPath() {
  const Session& s = console_->session();
  const auto lines = static_cast<size_t>(s.program.lineCount);
  if (lines <= kFullPathLines) {
    programPath_.pieces.reserve(lines);
    programPath_.points.reserve(3 * 2 * lines);
    return;
  }
  double travel = 0;
  for (int axis = 0; axis < 3; ++axis) travel = std::max(travel, toolpath_.limitMax[axis] - toolpath_.limitMin[axis]);
  const int linesPerPiece = static_cast<int>((lines + kReducedPieces - 1) / kReducedPieces);
  pathReducer_.emplace(programPath_, travel / 4000, linesPerPiece, kReducedPathPoints);
}

// Every block the console runs moves the listing on to the next line (M30 back to 0),
// except the program's last block, which the run's end reveals. The block's words are
// still in the interpreter's record then. A lost-motion stop moves the listing back to the
// block it cut short: nothing more has run, though the program's last block may have run
// unseen before it.
void DryRun::ObserveLine() {
  if (!counting_ || checkLine_ >= 0) return;
  const Session& s = console_->session();
  int current = s.program.currentLine;
  if (current == s.interp.interrupted.block.line && current != lineAtTick_) {
    if (lineAtTick_ > observedLine_) {
      executedLine_ = observedLine_;
      CountBlock();
    }
    observedLine_ = lineAtTick_ = current;
    return;
  }
  if (current == observedLine_) return;
  executedLine_ = current > observedLine_ ? current - 1 : observedLine_;
  observedLine_ = current;
  CountBlock();
}

void DryRun::CountBlock() {
  const InterpreterState& interp = console_->session().interp;
  int mode = interp.motionMode;
  if (options_.path) RecordBlockPath(checkLine_ >= 0 ? checkLine_ : executedLine_);
  ++blocks_;
  if (mode == 0 || interp.nonModalCode == 28) ++rapids_;
  if (mode >= 1 && mode <= 3) ++segments_;
  if (interp.drilled) CountCycleMoves(interp.cycle.block);
}

// The block's words and points are still in the interpreter's record when it is counted.
void DryRun::RecordBlockPath(int bufferLine) {
  const InterpreterState& s = console_->session().interp;
  const bool home = s.nonModalCode == 28;  // a rapid, through a point when homeViaUsed
  BlockMove move{FileLine(bufferLine), home ? 0 : s.motionMode, {}, {}, {}, {}, home && s.homeViaUsed, {},
                 s.drilled ? &s.cycle.block : nullptr};
  for (int axis = 0; axis < 3; ++axis) {
    move.via[axis] = s.homeVia[axis];
    move.start[axis] = s.previous[axis];
    move.end[axis] = s.target[axis];
    move.centreOffset[axis] = s.arcOffset[axis];
    move.planeNormal[axis] = s.planeNormal[axis];
  }
  if (!pathReducer_) {
    AppendBlockPath(programPath_, move);
    return;
  }
  blockPath_.pieces.clear();
  blockPath_.points.clear();
  AppendBlockPath(blockPath_, move);
  pathReducer_->Add(blockPath_);
}

// The line whose motion runs: a block under way is still the current line, and so is a
// block that a lost-motion stop cut short.
int DryRun::LineRunning() const {
  const Session& s = console_->session();
  const bool current = s.interp.BlockUnderWay() || s.interp.interrupted.block.line == s.program.currentLine;
  return current ? s.program.currentLine : executedLine_;
}

// A drilling block's rapids, and its feeds as the segments they are.
void DryRun::CountCycleMoves(const CycleBlock& block) {
  CycleWalk walk = BeginCycleWalk(block);
  CycleMove m;
  while (NextCycleMove(block, walk, m)) {
    if (m.kind == CycleMoveKind::Rapid) ++rapids_;
    if (m.kind == CycleMoveKind::Feed) ++segments_;
  }
}

int DryRun::FileLine(int bufferLine) const {
  if (bufferLine < 0) bufferLine = 0;
  const ProgramBuffer& program = console_->session().program;
  if (bufferLine < program.lineCount) return program.FileLineOf(bufferLine);
  return bufferLine + 1;
}

// The weightiest stop among the messages shown since first.
DryRun::Stop DryRun::StopOfTick(size_t first) const {
  static const Stop kOrder[] = {Stop::Comm, Stop::Limit, Stop::Motion, Stop::BlockError,
                                Stop::ToolError, Stop::Completed, Stop::OperatorAction};
  for (Stop stop : kOrder) {
    for (size_t i = first; i < messageStops_.size(); ++i) {
      if (messageStops_[i] == stop) return stop;
    }
  }
  return Stop::None;
}

// ---- The run -------------------------------------------------------------------------

RunReport DryRun::Run() {
  Session& s = console_->session();
  enum class Phase { Running, WaitingForStart, Finishing } phase = Phase::Running;
  Ending end{RunResult::Completed, 0};
  BeginCounting();
  console_->StartButtonClick();
  for (;;) {
    size_t firstMessage = messages_.size();
    int lineBefore = s.program.currentLine;
    long blocksBefore = blocks_;
    Tick();
    Stop stop = StopOfTick(firstMessage);
    if (console_->controls().MainForm.closed || stop == Stop::Comm) {
      end = {RunResult::Comm, LineRunning()};
      break;
    }
    bool faultOpen = end.result == RunResult::Completed;  // a first fault decides the result
    if (faultOpen && (stop == Stop::Limit || stop == Stop::Motion || s.run.motionState == kMotionServoOff)) {
      end = {stop == Stop::Limit    ? RunResult::Limit
             : stop == Stop::Motion ? RunResult::Motion
                                    : RunResult::Servo,
             LineRunning()};
      phase = Phase::Finishing;
    } else if (phase == Phase::Running && s.run.programRunning == 0) {
      std::optional<Ending> ended = ProgramStopped(stop, lineBefore, blocksBefore);
      if (ended) end = *ended;
      phase = ended ? Phase::Finishing : Phase::WaitingForStart;
    }
    if (phase == Phase::WaitingForStart && OperatorPressesStart()) {
      console_->StartButtonClick();
      phase = Phase::Running;
    }
    if (phase == Phase::Finishing &&
        (s.run.motionState == kMotionIdle || s.run.motionState == kMotionServoOff)) {
      break;
    }
    if (Elapsed() >= options_.maxTimeSeconds) {
      end = {RunResult::Timeout, LineRunning()};
      break;
    }
    ActOnSchedule();
    WaitForNextTick();
  }
  return Finish(end.result, end.line);
}

// The operator presses Start once it is enabled again, --operator-wait later.
bool DryRun::OperatorPressesStart() {
  if (!console_->controls().StartButton.enabled) return false;
  if (startEnabledAt_ < 0) startEnabledAt_ = Elapsed();
  if (Elapsed() < startEnabledAt_ + options_.operatorWaitSeconds) return false;
  startEnabledAt_ = -1;
  return true;
}

// --hold and --stall, once their time has come: the operator's Feed Hold and Resume
// between two ticks, or a console that misses its ticks (the machine runs on meanwhile).
void DryRun::ActOnSchedule() {
  const double t = Elapsed();
  if (holdStep_ == 0 && options_.holdAt >= 0 && t >= options_.holdAt) {
    console_->FeedholdButtonClick();
    holdStep_ = 1;
  } else if (holdStep_ == 1 && t >= options_.holdAt + options_.holdSeconds) {
    console_->ResumeButtonClick();
    holdStep_ = 2;
  }
  if (!stalled_ && options_.stallAt >= 0 && t >= options_.stallAt) {
    nextTick_ += options_.stallSeconds;
    stalled_ = true;
  }
}

// The program stopped running in the last tick without a fault of the machine: at its
// end, on a refused block, or for an operator's action (nothing: press Start again).
std::optional<DryRun::Ending> DryRun::ProgramStopped(Stop stop, int lineBefore, long blocksBefore) {
  const Session& s = console_->session();
  ObserveLine();  // the program's last block moves no listing
  bool m30 = EndsProgram(s.interp);
  if (m30 && blocks_ == blocksBefore) {  // M30 on line 0: the listing did not move
    CountBlock();
    executedLine_ = lineBefore;
  }
  if (stop == Stop::BlockError) return Ending{RunResult::Error, s.program.currentLine};
  if (stop == Stop::ToolError) return Ending{RunResult::Error, executedLine_};
  if (stop == Stop::Completed || m30 || s.program.currentLine >= s.program.lineCount) {
    return Ending{RunResult::Completed, executedLine_};
  }
  return std::nullopt;  // an operator's action; M00 stops without a message
}

// ---- The check -----------------------------------------------------------------------

// With instant moves every move is at its end once sent. A path ends exactly on the end
// of its last segment, which the interpreter notes as it puts each segment in the list:
// the axes are sent there directly, so the check generates none of the path's points.
// What the supervisor would notice a tick later is done here.
bool DryRun::FinishMotionAtOnce() {
  Session& s = console_->session();
  if (s.run.motionState == kMotionPathStreaming && !PlaceAxesAtPathEnd()) {
    console_->CommErrorStop();
    return false;
  }
  s.run.motionState = kMotionIdle;
  return true;
}

// The last point of a path in counts, converted as the planner converts it.
bool DryRun::PlaceAxesAtPathEnd() {
  const Session& s = console_->session();
  constexpr uint8_t kMoveToPosition = 0x93;
  for (int axis = 0; axis < 3; ++axis) {
    AxisConfig a = AxisOf(s.config, axis);
    int32_t counts = PlannerCounts(s, axis, s.interp.pathEnd[axis]);
    if (!ServoLoadTraj(a.addr, kMoveToPosition, counts, 1, 0, 0)) return false;
  }
  return true;
}

// A refused arc follows from the refused move before it when it would have been valid
// from that move's end, or from its own start (where the program meant to be, but the
// machine is not): the check lists it under the first refusal of the chain.
int DryRun::Refusal::Follows(const Session& s, int result) const {
  const InterpreterState& i = s.interp;
  const bool badToolLength = i.lengthOffsetCode == 43 && (i.offsetWord < 1 || i.offsetWord > 20);
  if (line < 0 || result != -3 || badToolLength) return -1;
  const bool follows = BlockArcValidFrom(s, end) || BlockArcValidFrom(s, s.interp.previous);
  return follows ? line : -1;
}

// A refused move's end (its words as read) becomes what the next refusal may follow from;
// for a block refused for a construct it holds, the end its other words name.
void DryRun::Refusal::Note(Session& s, const BlockWords& words, int chainLine) {
  if (RefusedBlockEnd(s, words, end)) {
    line = chainLine;
    return;
  }
  if (s.interp.motionMode < 0) return;  // the program meant to stay: nothing changes
  line = chainLine;
  std::copy(s.interp.target, s.interp.target + 3, end);
}

// The supervisor's program pass without its clock: every block in order, each refused one
// reported and passed over, as far as the run would go (the end or M30).
RunReport DryRun::Check() {
  Session& s = console_->session();
  InterpreterState& interp = s.interp;
  const ProgramBuffer& program = s.program;
  BeginCounting();
  console_->StartButtonClick();  // the first block starts where the machine stands
  int firstRefused = -1;
  Refusal refusal;  // the last refused move, while the program has not moved since
  bool comm = false;
  int line = program.currentLine;
  BlockWords words;   // of the line in wordsLine: a handed-back block runs again unread
  int wordsLine = -1;
  while (line < program.lineCount && !comm) {
    checkLine_ = line;
    if (line != wordsLine) ReadBlockWords(program.Line(line), words);
    wordsLine = line;
    int r = ExecuteBlockWords(s, words, s.contouringChecked);
    if (r == -1) {  // the pending path (or G28's first leg) runs first, then this block again
      if (s.run.motionState == kMotionPathStreaming) ++paths_;
      comm = !FinishMotionAtOnce();
      continue;
    }
    ++line;
    if (r != 0) {
      const int follows = refusal.Follows(s, r);
      refusal.Note(s, words, follows >= 0 ? follows : checkLine_);
      // As a run stopped here: its pending segments and motion mode are dropped, and the
      // operator's Start after the line runs the next block from where the machine stands.
      interp.pathPending = 0;
      interp.ForgetMotionMode();
      console_->ReadMachineIntoInterpreter();
      ReportInterpreterError(s, r);
      if (follows >= 0 && !messages_.empty()) messages_.back().follows = follows + 1;
      if (firstRefused < 0) firstRefused = checkLine_;
      continue;
    }
    if (interp.motionMode >= 0 || interp.drilled) refusal.line = -1;  // the program moved on from it
    CountBlock();
    if (s.run.motionState == kMotionPathStreaming) ++paths_;
    if (s.run.motionState != kMotionIdle) comm = !FinishMotionAtOnce();
    if (interp.mCode >= 0 && PerformMCodes(s) != 0 && firstRefused < 0) firstRefused = checkLine_;
    if (EndsProgram(interp)) break;
    interp.dwellTicks = 0;  // a check takes no time
  }
  if (!comm && interp.pathPending) {  // the console runs the last contour at the end
    InitPath();
    s.run.motionState = kMotionPathStreaming;
    interp.pathPending = 0;
    ++paths_;
    comm = !FinishMotionAtOnce();
  }
  int lastLine = checkLine_ < 0 ? 0 : checkLine_;
  checkLine_ = -1;
  console_->StopButtonClick();
  if (comm) return Finish(RunResult::Comm, lastLine);
  if (firstRefused >= 0) return Finish(RunResult::Error, firstRefused);
  return Finish(RunResult::Checked, lastLine);
}

// ---- The report ----------------------------------------------------------------------

RunReport DryRun::Finish(RunResult result, int bufferLine) {
  const Session& s = console_->session();
  RunReport r;
  r.check = options_.check;
  r.result = result;
  r.line = FileLine(bufferLine);
  for (ReportMessage& m : messages_) {
    m.line = FileLine(m.line);
    if (m.follows > 0) m.follows = FileLine(m.follows - 1);  // held as buffer line + 1
  }
  r.messages = std::move(messages_);
  r.timeSeconds = options_.check ? 0.0 : Elapsed();
  r.blocks = blocks_;
  r.paths = paths_;
  r.segments = segments_;
  r.rapids = rapids_;
  r.limitsChecked = !options_.check;
  r.underruns = console_->underruns() - underrunBase_;
  r.hasPath = options_.path;
  r.path = std::move(programPath_);
  for (int axis = 0; axis < 3; ++axis) {
    AxisConfig ax = AxisOf(s.config, axis);
    vekbus::AxisView view = lastAxis_[axis];
    if (console_->networkOpen()) machine_.axis(ax.addr, &view);
    double a = Machine(view.minActual, ax.scale), b = Machine(view.maxActual, ax.scale);
    r.extentMin[axis] = std::min(a, b);
    r.extentMax[axis] = std::max(a, b);
    // Compared as the supervisor compares: single precision, strictly beyond.
    if (static_cast<float>(r.extentMin[axis]) < ax.min || static_cast<float>(r.extentMax[axis]) > ax.max) {
      r.limitsOk = false;
    }
    r.finalMachine[axis] = Machine(view.actual, ax.scale);
    double offset = s.origin[axis] + (axis == AxisZ ? s.ActiveToolLength() : 0.0f);
    r.finalProgram[axis] = r.finalMachine[axis] - offset;
  }
  if (sampling_ && console_->networkOpen()) Sample();
  if (trace_) {
    std::fclose(trace_);
    trace_ = nullptr;
  }
  return r;
}
