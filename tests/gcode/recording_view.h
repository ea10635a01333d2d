// A view that records what the interpreter shows, and a message log that captures
// SimpleMsgBox, for tests.
#ifndef TESTS_GCODE_RECORDING_VIEW_H
#define TESTS_GCODE_RECORDING_VIEW_H

#include <string>
#include <utility>
#include <vector>

#include "gcode/interpreter_view.h"
#include "vekbus/vekbus.h"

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

// Collects every message box while it lives.
class MessageLog {
 public:
  MessageLog() {
    VekSetMessageHandler(
        [](const char* text, int, void* user) {
          static_cast<std::vector<std::string>*>(user)->push_back(text);
        },
        &messages);
  }
  ~MessageLog() { VekSetMessageHandler(nullptr, nullptr); }
  std::vector<std::string> Take() { return std::exchange(messages, {}); }

  std::vector<std::string> messages;
};

#endif
