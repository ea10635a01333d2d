// What the interpreter changes on screen, apart from messages (which go through
// SimpleMsgBox). The Qt window, the tests' recording fake and the dry-run tool implement it.
#ifndef GCODE_INTERPRETER_VIEW_H
#define GCODE_INTERPRETER_VIEW_H

enum class Cursor { Default, Busy, AppStarting };

class InterpreterView {
 public:
  virtual ~InterpreterView() = default;
  // The Contouring check box was set or cleared by the program (M21, M22).
  virtual void ContouringChanged(bool checked) { (void)checked; }
  // The listing now shows these rows (at most 7) with selectedRow highlighted.
  virtual void ListingChanged(const char* const* rows, int count, int selectedRow) {
    (void)rows; (void)count; (void)selectedRow;
  }
  virtual void SetCursor(Cursor cursor) { (void)cursor; }
};

#endif
