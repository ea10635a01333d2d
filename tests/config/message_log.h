// Captures what SimpleMsgBox shows while it lives, for tests.
#ifndef TESTS_CONFIG_MESSAGE_LOG_H
#define TESTS_CONFIG_MESSAGE_LOG_H

#include <string>
#include <utility>
#include <vector>

#include "vekbus/vekbus.h"

// The constructor registers a handler that appends each text to messages, and the destructor
// unregisters it. Copying is deleted because the handler holds the address of this object's
// messages; Take returns them and leaves the list empty.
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
  MessageLog(const MessageLog&) = delete;
  MessageLog& operator=(const MessageLog&) = delete;
  std::vector<std::string> Take() { return std::exchange(messages, {}); }

  std::vector<std::string> messages;
};

#endif
