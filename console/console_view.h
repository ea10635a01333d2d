// What the console logic asks of its window: mirror the controls, ask the homing question,
// choose a program file, open the help document, close, and report key and mouse presses
// while homing waits. Implemented by the Qt windows, by the tests' recording fake and by
// the dry-run tool. Messages do not come through here: they go out through SimpleMsgBox
// (vekbus/vekbus.h), which the application routes to a modal box.
#ifndef CONSOLE_CONSOLE_VIEW_H
#define CONSOLE_CONSOLE_VIEW_H

#include <optional>
#include <string>

#include "console/controls.h"
#include "gcode/interpreter_view.h"

enum class Answer { Yes, No, Cancel };

class ConsoleView : public InterpreterView {
 public:
  // Called after every handler or tick that changed a control; the window re-reads what
  // differs from what it shows (timers included: start, stop or re-time its QTimers).
  // The interpreter's own calls (ContouringChanged, ListingChanged, SetCursor) arrive as
  // well, and their effect is also in Controls.
  virtual void ControlsChanged(const Controls& controls) { (void)controls; }

  // The homing question: a modal box with Yes, No and Cancel, an empty title.
  virtual Answer AskYesNoCancel(const char* text) { (void)text; return Answer::Cancel; }

  // The file-open dialog (default extension "txt"); nullopt when the operator cancels.
  virtual std::optional<std::string> ChooseProgramFile() { return std::nullopt; }

  // Opens a document with the desktop's registered application; false when that failed.
  virtual bool OpenDocument(const char* path) { (void)path; return false; }

  // Close the main window; the program ends once the current handler has returned. The
  // logic has already run FormClose; the window's own close event may run it again,
  // which is harmless.
  virtual void CloseMainWindow() {}

  // Homing's abort poll: pump the window's pending events (so the homing notice paints
  // and input is seen), then answer whether any key or mouse button was pressed since
  // the previous call. Every call forgets the presses it reported.
  virtual bool PollInput() { return false; }
};

#endif
