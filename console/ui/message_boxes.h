// The console's modal boxes: the controller library's SimpleMsgBox and ErrorMsgBox, and
// the homing question. Each runs its own event loop, so timer ticks go on while it is
// open, as the console logic expects.
#ifndef CONSOLE_UI_MESSAGE_BOXES_H
#define CONSOLE_UI_MESSAGE_BOXES_H

#include "console/console_view.h"

// A message with an OK button; returns once the operator has acknowledged it.
void ShowMessageBox(const char* text, bool isError);
// Yes, No and Cancel, a blank title and no owner window. Closing the box answers Cancel.
Answer AskYesNoCancelBox(const char* text);

#endif
