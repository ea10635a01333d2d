// tando-sim: dry run or check of a G-code program on the simulated machine.
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "tools/tando_sim/dry_run.h"
#include "tools/tando_sim/options.h"
#include "tools/tando_sim/plot_link.h"
#include "tools/tando_sim/report.h"
#include "vekbus/vekbus.h"

namespace {

// A run that never began: said in the format asked for, one JSON object or a line on
// standard error. A line lost before Start ends as one lost after it would.
int Fail(bool json, const std::string& reason, bool comm = false) {
  if (json) {
    std::fputs(FailureToJson(reason, comm).c_str(), stdout);
    std::fflush(stdout);
  }
  std::fprintf(stderr, "tando-sim: %s\n", reason.c_str());
  return comm ? kExitLostLine : kExitBadSetup;
}

// Whether the command line asks for JSON, read apart from the rest: a bad argument
// elsewhere is still answered in the format asked for.
bool AsksForJson(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--json") == 0) return true;
  }
  return false;
}

int RunAndReport(const SimOptions& options) {
  std::string error;
  DryRun run(options);
  if (!run.Prepare(error)) return Fail(options.json, error, run.setupLostTheLine());
  run.StartFindingWarnings();
  RunReport report = options.check ? run.Check() : run.Run();
  report.warnings = run.ProgramWarnings();
  run.ReportUnits(report);

  if (!options.plotPath.empty() && !PlotToolpath(run.toolpath(), options.plotPath, error)) {
    return Fail(options.json, error);
  }
  if (options.json) {
    if (!WriteReportJson(report, stdout)) return Fail(false, "cannot write the report");
  } else {
    std::fputs(FormatSummary(report).c_str(), stdout);
  }
  return ExitStatusOf(report.result);
}

// A controller call after the network was shut down is a fault of the console (or of
// this tool): said on standard error, the report left as it is.
void NoteCallsAfterShutdown() {
  const long calls = VekCallsAfterShutdown();
  if (calls > 0) std::fprintf(stderr, "tando-sim: %ld controller calls after the network was shut down\n", calls);
}

}  // namespace

int main(int argc, char** argv) {
  SimOptions options;
  std::string error;
  if (!ParseSimOptions(argc, argv, options, error)) {
    if (AsksForJson(argc, argv)) return Fail(true, error);
    std::fprintf(stderr, "tando-sim: %s\n%s", error.c_str(), SimUsage());
    return kExitBadSetup;
  }
  if (options.help) {
    std::fputs(SimUsage(), stdout);
    return 0;
  }

  int status = kExitBadSetup;
  try {
    status = RunAndReport(options);
  } catch (const std::exception& e) {  // out of memory, no thread for the warnings' scan
    status = Fail(options.json, std::string("tando-sim could not go on: ") + e.what());
  }
  NoteCallsAfterShutdown();
  return status;
}
