// Every window event of the console, connected to the console logic's handler of the same
// name, in one place.
#ifndef CONSOLE_UI_WIRING_H
#define CONSOLE_UI_WIRING_H

#include <QObject>

#include <memory>

class Console;
class ConsoleWindows;

// The connections last as long as the returned object: destroy it before the console, so
// that nothing the windows do while they are torn down reaches a console that is gone.
std::unique_ptr<QObject> WireEvents(ConsoleWindows& windows, Console& console);

#endif
