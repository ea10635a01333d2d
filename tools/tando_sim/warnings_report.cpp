// The loaded program's warnings for the report: the buffer's lines as the file numbers them.
#include <system_error>

#include "gcode/program_warnings.h"
#include "tools/tando_sim/dry_run.h"

void DryRun::StartFindingWarnings() {
  const ProgramBuffer& program = console_->session().program;
  const LengthUnit machineUnit = console_->session().config.units;
  auto find = [&program, machineUnit, this] { return FindProgramWarnings(program, machineUnit, &programUnits_); };
  try {
    warnings_ = std::async(std::launch::async, find);
  } catch (const std::system_error&) {
    warnings_ = std::async(std::launch::deferred, find);  // no thread to be had: found when asked
  }
}

std::vector<ReportWarning> DryRun::ProgramWarnings() {
  if (!warnings_.valid()) StartFindingWarnings();
  std::vector<ReportWarning> warnings;
  for (ProgramWarning& w : warnings_.get()) {
    warnings.push_back({FileLine(w.line), w.movesTool, std::move(w.text)});
  }
  return warnings;
}

void DryRun::ReportUnits(RunReport& report) const {
  const LengthUnit machineUnit = console_->session().config.units;
  report.machineUnit = UnitName(machineUnit);
  report.programUnit = ProgramUnitName(machineUnit, programUnits_);
}
