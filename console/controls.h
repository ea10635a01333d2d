// The state of every main-window control that the console logic changes or reads. The
// windows mirror this record and forward events; they keep no machine state of their own.
// Each field is named after its control. Controls whose state never changes (Feed Hold,
// Resume Motion, Abort Motion, Stop Next, the origin and servo buttons, Help, Exit) have no
// field: they are always enabled.
#ifndef CONSOLE_CONTROLS_H
#define CONSOLE_CONTROLS_H

#include <cstdint>
#include <string>

#include "gcode/interpreter_view.h"

// Background of a position display: the window colour while the axis servo is on, silver
// (0xC0C0C0) while it is off.
enum class DisplayColour { Window, Silver };
inline constexpr uint32_t kSilverRgb = 0xC0C0C0;

struct ButtonState {
  bool enabled = true;
  bool isDefault = false;  // the window's default button: Enter presses it
};

struct CheckBoxState {
  bool checked = false;
};

struct RadioButtonState {
  bool checked = false;
};

// A read-only edit field. Fixed storage: the supervisor rewrites the position texts every
// tick without allocating.
struct DisplayState {
  char text[32] = "";
  DisplayColour colour = DisplayColour::Window;
};

// An up-down spinner; the override it drives is always 10 x position percent.
struct UpDownState {
  int position = 10;
  int min = 1;
  int max = 10;
};

struct TrackBarState {
  int position = 20;
  int min = 0;
  int max = 40;
};

// The manual G-code line. firstClick is the control's tag: 1 after it gained the focus
// and before it was clicked. selectRequests counts the requests to select
// [selectStart, selectStart + selectLength); the window applies the selection whenever
// the count differs from the last one it applied.
struct ManualLineState {
  std::string text;
  int firstClick = 0;
  int selectStart = 0;
  int selectLength = 0;
  int selectRequests = 0;
};

// The seven-row program listing; rows point into the loaded program's text and stay
// valid until the next load.
struct ListingState {
  static constexpr int kRows = 7;
  const char* rows[kRows] = {};
  int count = 0;
  int selectedRow = 0;
};

struct TimerState {
  bool enabled = false;
  int intervalMs = 0;
};

struct WindowState {
  bool visible = false;
  bool closed = false;
};

struct Controls {
  // Position displays and their coordinate choice.
  DisplayState XPosEdit{"  0.0000", DisplayColour::Silver};
  DisplayState YPosEdit{"  0.0000", DisplayColour::Silver};
  DisplayState ZPosEdit{"  0.0000", DisplayColour::Silver};
  RadioButtonState MachineRB{false};
  RadioButtonState ProgramRB{true};

  // Servo check boxes.
  CheckBoxState XOnCB, YOnCB, ZOnCB;

  // The motion-control set (jog buttons disabled at start, the rest enabled) and Open.
  ButtonState XPlusButton{false}, YPlusButton{false}, ZPlusButton{false};
  ButtonState XMinusButton{false}, YMinusButton{false}, ZMinusButton{false};
  ButtonState ExecuteButton, StartButton, StepButton, ResetButton;
  ButtonState OpenButton;

  TrackBarState JogTrackBar;  // jog speed, 0..40

  // Overrides: feed 10..400 %, rapid 10..100 %.
  DisplayState FeedrateEdit{"100%"};
  UpDownState FeedrateUD{10, 1, 40};
  DisplayState RapidEdit{"100%"};
  UpDownState RapidUD{10, 1, 10};

  DisplayState ToolNumEdit{"1"};
  DisplayState ToolLenEdit{"0.0"};

  CheckBoxState ContouringCB;
  ManualLineState ImmediateEdit;
  ListingState GList;

  TimerState PathTimer{false, 250};
  TimerState StartupTimer{false, 500};
  TimerState LoadTimer{false, 0};  // runs while a program loads a slice at a time

  WindowState MainForm{true, false};
  WindowState WarningForm{true, false};  // the caution notice
  WindowState HomeForm{false, false};    // "Homing In Progress"

  Cursor cursor = Cursor::Default;
};

#endif
