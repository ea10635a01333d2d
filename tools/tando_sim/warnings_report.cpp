// The loaded program's warnings for the report: the buffer's lines as the file numbers them.
#include "gcode/program_warnings.h"
#include "tools/tando_sim/dry_run.h"

std::vector<ReportWarning> DryRun::ProgramWarnings() const {
  std::vector<ReportWarning> warnings;
  for (ProgramWarning& w : FindProgramWarnings(console_->session().program)) {
    warnings.push_back({FileLine(w.line), w.movesTool, std::move(w.text)});
  }
  return warnings;
}
