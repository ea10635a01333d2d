// The console's frame: construction, the motion-control set, the communication stop,
// closing, Help, Open, the operator's edits, and the bridge that lets the interpreter's
// screen changes land in Controls as well as in the window.
#include <cstdio>
#include <cstring>
#include <optional>
#include <utility>

#include "console/console.h"
#include "gcode/program_buffer.h"
#include "vekbus/vekbus.h"

// The interpreter's view: mirrors each change in Controls, then hands it to the window.
class Console::InterpreterBridge : public InterpreterView {
 public:
  explicit InterpreterBridge(Console& console) : console_(console) {}

  void ContouringChanged(bool checked) override {
    console_.session_.contouringChecked = checked ? 1 : 0;
    console_.controls_.ContouringCB.checked = checked;
    console_.changed_ = true;
    if (console_.view_) console_.view_->ContouringChanged(checked);
  }

  void ListingChanged(const char* const* rows, int count, int selectedRow) override {
    ListingState& list = console_.controls_.GList;
    list.count = count < 0 ? 0 : (count > ListingState::kRows ? ListingState::kRows : count);
    for (int i = 0; i < ListingState::kRows; ++i) list.rows[i] = i < list.count ? rows[i] : nullptr;
    list.selectedRow = selectedRow;
    console_.changed_ = true;
    if (console_.view_) console_.view_->ListingChanged(rows, count, selectedRow);
  }

  void SetCursor(Cursor cursor) override {
    console_.controls_.cursor = cursor;
    console_.changed_ = true;
    if (console_.view_) console_.view_->SetCursor(cursor);
  }

 private:
  Console& console_;
};

Console::Console(ConsoleView* view, std::string configDir)
    : view_(view), configDir_(std::move(configDir)),
      bridge_(std::make_unique<InterpreterBridge>(*this)) {
  session_.view = bridge_.get();
}

Console::~Console() = default;

void Console::Publish() {
  if (!changed_) return;
  changed_ = false;
  if (view_) view_->ControlsChanged(controls_);
}

void Console::Message(const char* text) {
  // A modal box takes the mouse from a held jog button: stop the jog first.
  JogCaptureLost();
  Publish();
  SimpleMsgBox(text);
}

void Console::SetCursor(Cursor cursor) {
  if (controls_.cursor == cursor) return;
  controls_.cursor = cursor;
  changed_ = true;
  Publish();  // long operations follow: show the cursor now
}

void Console::SetDisplayText(DisplayState& display, const char* text) {
  if (std::strncmp(display.text, text, sizeof display.text - 1) == 0) return;
  std::snprintf(display.text, sizeof display.text, "%s", text);
  changed_ = true;
}

CheckBoxState& Console::OnCB(int axis) {
  return axis == AxisX ? controls_.XOnCB : axis == AxisY ? controls_.YOnCB : controls_.ZOnCB;
}

DisplayState& Console::PosEdit(int axis) {
  return axis == AxisX ? controls_.XPosEdit : axis == AxisY ? controls_.YPosEdit : controls_.ZPosEdit;
}

void Console::SetMotionSetEnabled(bool enabled) {
  for (ButtonState* button :
       {&controls_.XPlusButton, &controls_.YPlusButton, &controls_.ZPlusButton,
        &controls_.XMinusButton, &controls_.YMinusButton, &controls_.ZMinusButton,
        &controls_.ExecuteButton}) {
    button->enabled = enabled;
  }
  // The program's own buttons wait for a program that is still loading.
  for (ButtonState* button : {&controls_.StartButton, &controls_.StepButton, &controls_.ResetButton}) {
    button->enabled = enabled && !loading();
  }
  changed_ = true;
}

void Console::EnableControls() {
  SetMotionSetEnabled(true);
  controls_.OpenButton.enabled = !loading();
  session_.run.controlsEnabled = 1;
  Publish();
}

void Console::DisableControls() {
  SetMotionSetEnabled(false);  // Open stays as it is
  session_.run.controlsEnabled = 0;
  Publish();
}

void Console::CommErrorStop() {
  // A second failure in the same tick or wait loop finds the network already closed.
  if (commStopped_) return;
  commStopped_ = true;
  controls_.PathTimer.enabled = false;  // before the box, which lets timer ticks through
  changed_ = true;
  Message("VEK Communications Error!");
  CloseOnFailure();
}

void Console::CloseOnFailure() {
  if (!controls_.MainForm.closed) closedOnFailure_ = true;
  CloseMainWindow();
}

void Console::CloseMainWindow() {
  if (controls_.MainForm.closed) return;
  FormClose();
  Publish();
  if (view_) view_->CloseMainWindow();
}

void Console::FormClose() {
  if (!controls_.MainForm.closed) {
    controls_.MainForm.closed = true;
    controls_.MainForm.visible = false;
    controls_.PathTimer.enabled = false;
    controls_.StartupTimer.enabled = false;
    changed_ = true;
  }
  if (controllerCount_ > 0 && !networkShutDown_) {
    VekShutdown();
    networkShutDown_ = true;
  }
}

void Console::BitBtn1Click() {
  CloseMainWindow();
}

void Console::HelpButtonClick() {
  if (view_ && view_->OpenDocument("tando.pdf")) return;
  if (view_ && !installedGuide_.empty() && view_->OpenDocument(installedGuide_.c_str())) return;
  Message("Acrobat Reader or 'tando.pdf' not found");
}

void Console::OpenButtonClick() {
  if (!controls_.OpenButton.enabled || controls_.MainForm.closed) return;
  std::optional<std::string> path = view_ ? view_->ChooseProgramFile() : std::nullopt;
  if (!path) return;  // cancelled: program, line, listing and feed unchanged
  int result = loader_.Begin(session_.program, path->c_str());
  if (result != ProgramLoader::kReading) {
    LoadEnded(result);
    return;
  }
  SetCursor(Cursor::Busy);
  // The first slice at once: a program that fits in it is in before Open returns.
  do {
    result = loader_.Continue(session_.program);
  } while (result == ProgramLoader::kReading && !loadsInSlices_);
  if (result != ProgramLoader::kReading) {
    LoadEnded(result);
    return;
  }
  controls_.OpenButton.enabled = false;
  SetMotionSetEnabled(session_.run.controlsEnabled == 1);
  controls_.LoadTimer.enabled = true;
  ShowListing(session_, 0);  // nothing to show until the program is in
  changed_ = true;
  Publish();
}

void Console::LoadTimerTimer() {
  if (!controls_.LoadTimer.enabled) return;
  int result = loader_.Continue(session_.program);
  if (result == ProgramLoader::kReading) return;
  controls_.LoadTimer.enabled = false;
  controls_.OpenButton.enabled = true;  // as it was when Open was pressed
  SetMotionSetEnabled(session_.run.controlsEnabled == 1);
  Publish();  // the timer stops before a message box lets its ticks through
  LoadEnded(result);
}

// The message, listing, rewind and feed of Open, once the load has ended.
void Console::LoadEnded(int result) {
  if (controls_.cursor == Cursor::Busy) SetCursor(Cursor::Default);
  ProgramOpened(session_, result, loader_.detail());
  changed_ = true;
  Publish();
}

void Console::SetImmediateEditText(std::string_view text) {
  controls_.ImmediateEdit.text.assign(text);
}

void Console::SetContouringChecked(bool checked) {
  session_.contouringChecked = checked ? 1 : 0;
  if (controls_.ContouringCB.checked == checked) return;
  controls_.ContouringCB.checked = checked;
  changed_ = true;
  Publish();
}

void Console::SetProgramCoordinates(bool program) {
  controls_.ProgramRB.checked = program;
  controls_.MachineRB.checked = !program;
  changed_ = true;
  Publish();
}

void Console::SetJogTrackBarPosition(int position) {
  TrackBarState& bar = controls_.JogTrackBar;
  bar.position = position < bar.min ? bar.min : (position > bar.max ? bar.max : position);
  changed_ = true;
  Publish();
}
