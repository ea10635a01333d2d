// Start-up sequence: the caution notice's OK, then one StartupTimer tick that reads the
// machine description, opens the controller network, configures the three axis
// controllers and the path planner, offers homing and starts the supervisor. Any fatal
// failure closes the main window, which ends the program; a configuration command that a
// controller did not take is a lost line, and nothing more is sent.
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>

#include "console/console.h"
#include "config/counts.h"
#include "config/simulated_machine.h"
#include "corvane/corvane.h"
#include "vekbus/vekbus.h"

namespace {

constexpr unsigned kBaud = 115200;
constexpr uint8_t kStopAllOff = 0x22;     // first of the two start-up stop bytes
constexpr uint8_t kStopServoOff = 3;
constexpr int kPhasingMaxPwm = 170;
constexpr uint8_t kAccelOnlyMode = 0x84;  // loads the acceleration, moves nothing
constexpr uint8_t kStatusItems = 0xC9;    // what the planner needs in every reply
constexpr int32_t kPathGroupAddr = 255;
constexpr int32_t kPathLeaderAddr = 0;
constexpr double kServoTickSquared = 2.62145342182434e-7;  // (1/1953.12 s)^2
constexpr double kWideTravel = 90.0;  // length units; wider travel shows three decimals

// The supervisor's period: a third of the time a full path buffer lasts, in whole
// milliseconds. 0 when bufsize and pfreq give no usable period (zero or negative values,
// a period under 1 ms or beyond what a timer holds).
int SupervisorIntervalMs(int32_t bufsize, int32_t pfreq) {
  if (bufsize <= 0 || pfreq <= 0) return 0;
  int64_t ms = static_cast<int64_t>(bufsize) * 1000 / pfreq / 3;
  if (ms < 1 || ms > INT_MAX) return 0;
  return static_cast<int>(ms);
}

// With an acceleration or a maximum velocity of 0 (or less) a path, rapid or jog on that
// axis would never get going and the program would wait on it for ever.
const char* UnusableMotionSettings(const MachineConfig& c) {
  if (!(c.xaccel > 0 && c.yaccel > 0 && c.zaccel > 0)) {
    return "xaccel, yaccel and zaccel in TANDO.INI must be above 0";
  }
  if (!(c.xmaxvel > 0 && c.ymaxvel > 0 && c.zmaxvel > 0)) {
    return "xmaxvel, ymaxvel and zmaxvel in TANDO.INI must be above 0";
  }
  return nullptr;
}

}  // namespace

void Console::OKButtonClick() {
  controls_.WarningForm.visible = false;
  controls_.StartupTimer.enabled = true;
  changed_ = true;
  Publish();
}

void Console::StartupTimerTimer() {
  if (!controls_.StartupTimer.enabled || controls_.MainForm.closed) return;
  DisableControls();
  ErrorPrinting(0);
  controls_.StartupTimer.enabled = false;  // before the first box lets further ticks through
  changed_ = true;
  Message("Please turn on Servo Controller Power");

  MachineConfig& config = session_.config;
  std::string dir = configDir_.empty() ? std::string() : configDir_ + "/";
  std::string problem;  // the key the reader could not take, on a second line
  if (ReadMachineConfig(config, (dir + "tando.ini").c_str(), &problem) != 0) {
    std::string text = "Could not read initialization data in TANDO.INI";
    if (!problem.empty()) text += "\n" + problem;
    Message(text.c_str());
    CloseOnFailure();
    return;
  }
  if (ReadToolLengths(session_.tools, (dir + "tando.tll").c_str()) != 0) {
    Message("Could not read tool length data in TANDO.TLL");
    CloseOnFailure();
    return;
  }
  int intervalMs = SupervisorIntervalMs(config.bufsize, config.pfreq);
  if (intervalMs == 0) {
    Message("bufsize and pfreq in TANDO.INI give no usable supervisor interval");
    CloseOnFailure();
    return;
  }
  if (const char* refusal = UnusableMotionSettings(config)) {
    Message(refusal);
    CloseOnFailure();
    return;
  }
  if (!OpenNetwork() || !ConfigureAxes()) return;
  if (!ConfigurePlanner()) {
    CloseOnFailure();
    return;
  }
  ChooseDisplayFormat();

  Answer answer = view_ ? view_->AskYesNoCancel("Do you want to execute the homing procedure?")
                        : Answer::Cancel;
  if (answer == Answer::Cancel || (answer == Answer::Yes && HomeMachine() != 0)) {
    CloseMainWindow();  // does nothing when homing already closed it (with its failure)
    return;
  }
  session_.pathTimerIntervalMs = intervalMs;
  controls_.PathTimer = {true, intervalMs};
  changed_ = true;
  Publish();
}

bool Console::OpenNetwork() {
  if (controllerCount_ > 0 && !networkShutDown_) VekShutdown();
  if (simFollowsMachineFile_ && std::strcmp(session_.config.comport, "SIM") == 0) {
    vekbus::SimConfig sim = vekbus::SimCurrentConfig();
    PlaceHomeSwitches(session_.config, sim);
    vekbus::SimConfigure(sim);
  }
  controllerCount_ = VekInit(session_.config.comport, kBaud);
  networkShutDown_ = false;
  if (controllerCount_ != kAxes) {
    // The second line says why: the port and the system's reason, or who answered.
    std::string text = "3 servos not found";
    const char* why = VekLastError();
    if (why && *why) text += std::string("\n") + why;
    Message(text.c_str());
    CloseOnFailure();
    return false;
  }
  return true;
}

// False after the communication stop: a controller did not take its configuration.
bool Console::ConfigureAxes() {
  const MachineConfig& config = session_.config;
  AxisConfig axes[kAxes];
  for (int axis = 0; axis < kAxes; ++axis) axes[axis] = AxisOf(config, axis);

  for (const AxisConfig& ax : axes) {
    if (!Taken(ServoSetIoCtrl(ax.addr, ax.iotype))) return false;
  }
  for (const AxisConfig& ax : axes) {
    if (!Taken(ServoStopMotor(ax.addr, kStopAllOff))) return false;
    if (!Taken(ServoStopMotor(ax.addr, kStopServoOff))) return false;
  }
  SetCursor(Cursor::Busy);
  for (const AxisConfig& ax : axes) {
    if (ax.padv != 0 && !Taken(ServoSetPhase(ax.addr, ax.padv, ax.poff, kPhasingMaxPwm))) {
      SetCursor(Cursor::Default);
      return false;
    }
  }
  SetCursor(Cursor::Default);
  for (const AxisConfig& ax : axes) {
    const GainGroup& g = *ax.gain;
    if (!Taken(ServoSetGain(ax.addr, g.kp, g.kd, g.ki, g.il, g.ol, g.cl, g.el, g.sr, g.dc))) return false;
  }
  // Acceleration in counts per servo tick^2 x 65536; the controller keeps it for every
  // later move, jog and stop.
  for (const AxisConfig& ax : axes) {
    double accel = static_cast<double>(ax.accel) * ax.scale * kServoTickSquared * 65536;
    int32_t counts = TruncToInt32(accel);
    if (!Taken(ServoLoadTraj(ax.addr, kAccelOnlyMode, 0, 0, counts < 0 ? -counts : counts, 0))) return false;
  }
  for (const AxisConfig& ax : axes) {
    if (!Taken(VekDefineStatus(ax.addr, kStatusItems))) return false;
  }
  return true;
}

// A command the controller did not take (it stopped answering) stops the program at once.
bool Console::Taken(int commandResult) {
  if (commandResult != 0) return true;
  CommErrorStop();
  return false;
}

bool Console::ConfigurePlanner() {
  MachineConfig& config = session_.config;
  config.maxPathFeed = config.xmaxvel;
  if (config.ymaxvel > config.maxPathFeed) config.maxPathFeed = config.ymaxvel;
  if (config.zmaxvel > config.maxPathFeed) config.maxPathFeed = config.zmaxvel;
  config.pathAccel = config.xaccel;
  if (config.pathAccel > config.yaccel) config.pathAccel = config.yaccel;
  if (config.pathAccel > config.zaccel) config.pathAccel = config.zaccel;

  int r = SetPathParams2(config.pfreq, config.bufsize, config.xaxis, config.yaxis,
                         config.zaxis, kPathGroupAddr, kPathLeaderAddr, config.xscale,
                         config.yscale, config.zscale, config.pathAccel);
  if (r == -2) {
    // The planner refuses such a scale silently; the operator needs to know why we stop.
    Message("xscale, yscale and zscale in TANDO.INI must be at least 1 count per unit");
  }
  if (r != 0) return false;
  for (float& o : session_.origin) o = 0.0f;
  SetOrigin(0.0f, 0.0f, 0.0f);
  SetFeedrate(static_cast<float>(0.1 * config.maxPathFeed));
  SetTangentTolerance(config.maxang);
  return true;
}

void Console::ChooseDisplayFormat() {
  const MachineConfig& c = session_.config;
  bool wide = static_cast<double>(c.xmax) - c.xmin >= kWideTravel ||
              static_cast<double>(c.ymax) - c.ymin >= kWideTravel ||
              static_cast<double>(c.zmax) - c.zmin >= kWideTravel;
  positionFormat_ = wide ? "%8.3f" : "%8.4f";
}
