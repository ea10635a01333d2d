// tando-sim: dry run or check of a G-code program on the simulated machine.
#include <cstdio>
#include <string>

#include "tools/tando_sim/dry_run.h"
#include "tools/tando_sim/options.h"
#include "tools/tando_sim/plot_link.h"
#include "tools/tando_sim/report.h"

namespace {

constexpr int kExitBadSetup = 2;

int Fail(const std::string& reason) {
  std::fprintf(stderr, "tando-sim: %s\n", reason.c_str());
  return kExitBadSetup;
}

}  // namespace

int main(int argc, char** argv) {
  SimOptions options;
  std::string error;
  if (!ParseSimOptions(argc, argv, options, error)) {
    std::fprintf(stderr, "tando-sim: %s\n%s", error.c_str(), SimUsage());
    return kExitBadSetup;
  }
  if (options.help) {
    std::fputs(SimUsage(), stdout);
    return 0;
  }

  DryRun run(options);
  if (!run.Prepare(error)) return Fail(error);
  run.StartFindingWarnings();
  RunReport report = options.check ? run.Check() : run.Run();
  report.warnings = run.ProgramWarnings();

  if (!options.plotPath.empty() && !PlotToolpath(run.toolpath(), options.plotPath, error)) {
    return Fail(error);
  }
  if (options.json) {
    if (!WriteReportJson(report, stdout)) return Fail("cannot write the report");
  } else {
    std::fputs(FormatSummary(report).c_str(), stdout);
  }
  return ExitStatusOf(report.result);
}
