// The console's three windows as the console logic sees them (its ConsoleView): they
// mirror the logic's Controls, ask its questions, run the file dialog, open the help
// document, close, and poll for input while homing. They keep no machine state.
// The forms are created in the order the program shows them: MainForm, WarningForm,
// HomeForm. The controller library's messages are routed to modal boxes while an
// instance lives.
#ifndef CONSOLE_UI_CONSOLE_WINDOWS_H
#define CONSOLE_UI_CONSOLE_WINDOWS_H

#include <functional>
#include <string>

#include "console/console_view.h"
#include "console/ui/home_form.h"
#include "console/ui/input_watch.h"
#include "console/ui/main_form.h"
#include "console/ui/warning_form.h"

class ConsoleWindows : public ConsoleView {
 public:
  ConsoleWindows();
  ~ConsoleWindows() override;
  ConsoleWindows(const ConsoleWindows&) = delete;
  ConsoleWindows& operator=(const ConsoleWindows&) = delete;

  TMainForm MainForm;
  TWarningForm WarningForm;
  THomeForm HomeForm;

  void ControlsChanged(const Controls& controls) override;
  void SetCursor(Cursor cursor) override;
  Answer AskYesNoCancel(const char* text) override;
  std::optional<std::string> ChooseProgramFile() override;
  bool OpenDocument(const char* path) override;
  void CloseMainWindow() override;
  bool PollInput() override;

  // A message from the controller library: a held jog button loses the mouse first, and
  // homing's watch is off while the box is open.
  void ShowMessage(const char* text, bool isError);
  bool inputWatchArmed() const { return inputWatch_.armed(); }

  // The next file dialog is skipped and answers path (a program given on the command line).
  void ChooseNextProgram(std::string path) { nextProgram_ = std::move(path); }
  // The file chosen last, and how many have been chosen: the preview follows each Open.
  const std::string& chosenProgram() const { return chosenProgram_; }
  int programChoices() const { return programChoices_; }
  // Called once the windows mirror new controls (the preview's live position).
  std::function<void(const Controls&)> mirrored;

 private:
  void MirrorMainForm(const Controls& controls);
  void MirrorPositions(const Controls& controls);
  void MirrorTimers(const Controls& controls);
  void MirrorWindows(const Controls& controls);
  void LoseJogCapture();
  // Arms homing's watch unless a modal box or dialog is open: those need their input.
  void ArmWatch(bool armed);

  // A modal box or dialog open for the life of the scope: the watch is off meanwhile.
  class ModalScope {
   public:
    explicit ModalScope(ConsoleWindows& windows);
    ~ModalScope();
    ModalScope(const ModalScope&) = delete;
    ModalScope& operator=(const ModalScope&) = delete;

   private:
    ConsoleWindows& windows_;
  };

  InputWatch inputWatch_;
  int modalsOpen_ = 0;
  QString positionFont_;  // style rule fitting the position texts; empty: the form's size
  Cursor cursor_ = Cursor::Default;
  int selectRequestsApplied_ = 0;
  bool mainShown_ = false;
  std::optional<std::string> nextProgram_;
  std::string chosenProgram_;
  int programChoices_ = 0;
};

#endif
