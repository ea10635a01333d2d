// The outputs drawn with Qt: the JSON report and the toolpath picture. They live in a
// module (libtando_sim_qt.so beside the program) that is loaded only when one is asked
// for, because loading Qt takes longer than a whole check of a large program.
#ifndef TOOLS_TANDO_SIM_QT_OUTPUT_H
#define TOOLS_TANDO_SIM_QT_OUTPUT_H

#include <string>

#include "tools/tando_sim/report.h"
#include "tools/tando_sim/toolpath.h"

// The report as one JSON object (with a final newline).
bool ReportToJson(const RunReport& report, std::string& json, std::string& error);
// Top (XY) and front (XZ) views side by side, as a PNG file.
bool PlotToolpath(const Toolpath& path, const std::string& pngPath, std::string& error);

// Entry points of the module, looked up by name.
extern "C" {
typedef bool (*TandoSimJsonFn)(const RunReport* report, std::string* json, std::string* error);
typedef bool (*TandoSimPlotFn)(const Toolpath* path, const char* pngPath, std::string* error);
}

#endif
