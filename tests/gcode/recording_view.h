// A view that records what the interpreter shows, for tests; messages are captured by
// MessageLog.
#ifndef TESTS_GCODE_RECORDING_VIEW_H
#define TESTS_GCODE_RECORDING_VIEW_H

#include <string>
#include <vector>

#include "gcode/interpreter_view.h"
#include "tests/config/message_log.h"

struct RecordingView : InterpreterView {
  void ContouringChanged(bool checked) override { contouring.push_back(checked); }
  void ListingChanged(const char* const* texts, int count, int selectedRow) override {
    rows.assign(texts, texts + count);
    selected = selectedRow;
    ++listings;
  }
  void SetCursor(Cursor cursor) override { cursors.push_back(cursor); }

  std::vector<bool> contouring;
  std::vector<std::string> rows;
  int selected = -1;
  int listings = 0;
  std::vector<Cursor> cursors;
};

#endif
