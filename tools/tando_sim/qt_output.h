// The outputs made with Qt: the JSON report (Qt Core) and the toolpath picture (Qt Gui).
// Each lives in a module beside the program (libtando_sim_json.so, libtando_sim_plot.so)
// that is loaded only when its output is asked for: loading Qt takes about as long as a
// whole check of a large program, and Qt Gui as long again.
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
