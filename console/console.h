// The console's behaviour without a window: every main-window handler under its own name,
// the motion supervisor's tick, the start-up sequence and homing. A window (or a test, or
// the dry-run tool) forwards its events here and mirrors controls() when the view's
// ControlsChanged arrives. Everything runs on one thread.
//
// Handlers of the motion-control set (jogs, Execute, Start, Step, Reset) and Open act only
// while their button is enabled, as a window delivers no click to a disabled button.
// Handlers that command controllers do nothing before the network is open or after it
// has been shut down.
#ifndef CONSOLE_CONSOLE_H
#define CONSOLE_CONSOLE_H

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "console/console_view.h"
#include "console/controls.h"
#include "gcode/program_loader.h"
#include "gcode/session.h"

enum class UpDownButton { Up, Down };

class Console {
 public:
  // configDir: where "tando.ini" and "tando.tll" are read; empty = the working directory.
  explicit Console(ConsoleView* view = nullptr, std::string configDir = {});
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  const Controls& controls() const { return controls_; }
  Session& session() { return session_; }
  const Session& session() const { return session_; }
  const char* positionFormat() const { return positionFormat_; }
  const std::string& configDir() const { return configDir_; }  // empty: the working directory
  int controllerCount() const { return controllerCount_; }  // result of the last VekInit
  // Path axes found stopped before the end of their path (buffers that ran dry), since
  // the console was made; each stops the run.
  long underruns() const { return underruns_; }
  // What the program ends with: 1 once a failure closed the main window after its message
  // (start-up, homing, a lost controller), 0 otherwise (Exit, Cancel, an aborted homing).
  int exitStatus() const { return closedOnFailure_ ? 1 : 0; }
  bool networkOpen() const { return controllerCount_ == kAxes && !networkShutDown_; }

  // Caution notice and start-up (startup.cpp).
  void OKButtonClick();
  void StartupTimerTimer();

  // Motion supervisor, the PathTimer tick (supervisor.cpp).
  void PathTimerTimer();

  // Program run control (run_control.cpp).
  void StartButtonClick();
  void StepButtonClick();
  void StopButtonClick();
  void ResetButtonClick();
  void ExecuteButtonClick();
  void ImmediateEditEnter();  // the manual line gained the focus
  void ImmediateEditClick();
  void FeedholdButtonClick();
  void ResumeButtonClick();
  void AbortButtonClick();
  void FeedrateUDClick(UpDownButton button);  // a click against the end changes nothing
  void RapidUDClick(UpDownButton button);
  // The next block starts where the machine is commanded to be, as after Start.
  void ReadMachineIntoInterpreter();

  // Homing (homing.cpp). 0 homed; -1 aborted, failed or a controller stopped answering
  // (the main window has then been closed where the procedure says so).
  int HomeMachine();
  int AbortPressed();  // 1 when a key or mouse button was pressed since the last poll

  // Manual control (manual_control.cpp). The servo box handlers act on the box's checked
  // state as it is now; SetServoBoxChecked changes it and runs the handler when it
  // changed, whether the operator or the program changes it.
  void XOnCBClick();
  void YOnCBClick();
  void ZOnCBClick();
  void SetServoBoxChecked(int axis, bool checked);
  void AllOnButtonClick();
  void AllOffButtonClick();
  void XPlusButtonMouseDown();
  void XMinusButtonMouseDown();
  void YPlusButtonMouseDown();
  void YMinusButtonMouseDown();
  void ZPlusButtonMouseDown();
  void ZMinusButtonMouseDown();
  void XPlusButtonMouseUp();  // release of either X jog button
  void YPlusButtonMouseUp();
  void ZPlusButtonMouseUp();
  // A held jog button lost the mouse (the window lost the focus, a message box opened):
  // the running jog stops as on release. Does nothing when no jog runs, nor while homing
  // (its searches are not held buttons).
  void JogCaptureLost();
  void XOrgButtonClick();
  void YOrgButtonClick();
  void ZOrgButtonClick();
  void SetOrgButtonClick();

  // Shell (shell.cpp). Open loads the whole program before it returns, or, once
  // SetLoadsInSlices is on, a slice per LoadTimer tick: the window answers meanwhile, and
  // Open, Start, Step and Reset stay disabled until the program is in.
  void OpenButtonClick();
  void LoadTimerTimer();
  void SetLoadsInSlices(bool on) { loadsInSlices_ = on; }
  bool loading() const { return loader_.reading(); }
  void HelpButtonClick();
  // The guide Help opens when the working directory holds none (the installed one).
  void SetInstalledGuide(std::string path) { installedGuide_ = std::move(path); }
  // On "SIM", the simulated machine that VekInit opens takes its home switches from the
  // machine file just read (each on its axis's positive side, so a reversed axis homes).
  // The desktop program sets this; tests and tando-sim set the simulated machine up themselves.
  void SetSimFollowsMachineFile(bool on) { simFollowsMachineFile_ = on; }
  void BitBtn1Click();  // Exit, also pressed by Esc
  void FormClose();     // the main window is closing; safe to call more than once
  void EnableControls();
  void DisableControls();
  void CommErrorStop();

  // Values the operator edits and the logic reads.
  void SetImmediateEditText(std::string_view text);
  void SetContouringChecked(bool checked);
  void SetProgramCoordinates(bool program);  // ProgramRB checked (true) or MachineRB (false)
  void SetJogTrackBarPosition(int position);  // clamped to 0..40

 private:
  static constexpr int kAxes = 3;
  class InterpreterBridge;

  // shell.cpp
  void Publish();                     // ControlsChanged when something changed
  void Message(const char* text);     // stops a held jog, then SimpleMsgBox
  void CloseMainWindow();
  void CloseOnFailure();              // the same, after a failure's message
  void SetCursor(Cursor cursor);
  void SetDisplayText(DisplayState& display, const char* text);
  void SetMotionSetEnabled(bool enabled);
  void LoadEnded(int result);
  CheckBoxState& OnCB(int axis);
  DisplayState& PosEdit(int axis);

  // supervisor.cpp: the steps of one tick; false when the tick must end at once.
  void KeepControlSet();
  bool FeedPathOrRefresh();
  void DetectMotionEnd();
  void WatchServos();
  void ReadPositions(float machine[kAxes]) const;
  void EnforceTravelLimits(const float machine[kAxes]);
  void EndHold();
  void ShowPositions(const float machine[kAxes]);
  void ShowTool();
  void RunProgramPass();
  void StopProgram();
  bool RefreshAll();

  // motion_watch.cpp: motion that stopped short stops the run.
  int AxesWhere(bool (*test)(uint8_t addr)) const;  // bit 1 << axis where test holds
  // what: a format naming the axes (%s); motion: the motion state it stopped (or ended) in.
  void StopLostMotion(const char* what, int axes, int motion);
  // The program's current line := the block that `motion` (1, 2, 3) stopped in; every stop
  // that cuts a program's motion short calls it.
  void ReturnToBlockStoppedIn(int motion);
  void WatchWatchdogs();
  bool HomingStoppedByWatchdog();  // true after its message: homing fails
  void StopShortPath();
  int AxesAwayFromTarget() const;  // bit 1 << axis more than a count from motionTarget
  void CheckMotionTarget(int endedMotion);
  void NoteAbortedMotion();
  void WatchAbortedMotion();

  // run_control.cpp
  void HoldFeed();
  void ApplyOverriddenFeed();

  // startup.cpp
  bool OpenNetwork();
  bool ConfigureAxes();
  bool Taken(int commandResult);  // false, after the communication stop, for 0
  bool ConfigurePlanner();
  void ChooseDisplayFormat();

  // homing.cpp
  bool Refresh(int axis);
  int HomeAxis(int axis);
  int SearchWait(int axis);

  // manual_control.cpp
  void ServoBoxChanged(int axis);
  bool JogPress(int axis, int direction);  // false when the controller did not take it
  void JogRelease(int axis);
  void SetAxisOrigin(int axis);

  ConsoleView* view_;
  std::string configDir_;
  std::string installedGuide_;
  bool simFollowsMachineFile_ = false;
  bool loadsInSlices_ = false;
  ProgramLoader loader_;  // the load in progress
  std::unique_ptr<InterpreterBridge> bridge_;
  Session session_;
  Controls controls_;
  const char* positionFormat_ = "%8.4f";
  int controllerCount_ = 0;
  bool networkShutDown_ = false;
  bool commStopped_ = false;
  bool closedOnFailure_ = false;
  bool homing_ = false;  // the jogs running now are homing's searches, not a held button
  long underruns_ = 0;
  // The program motion (1, 2 or 3) that Abort cut short while the axes finish what they
  // hold; 0 none. Its block becomes the current line once they stand (motion_watch.cpp).
  int abortedMotion_ = 0;
  bool changed_ = false;
};

#endif
