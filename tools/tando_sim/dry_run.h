// Runs a G-code program through the headless console on the simulated machine, in virtual
// time, pressing the buttons an operator would: start-up (answering the homing question),
// the origin, Open, Start, and Start again after every stop that asks for an operator's
// action. It watches what the operator would see (messages, the listing, the run state)
// and what the simulated machine did (positions, extents, buffer underruns).
#ifndef TOOLS_TANDO_SIM_DRY_RUN_H
#define TOOLS_TANDO_SIM_DRY_RUN_H

#include <cstdio>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/console_view.h"
#include "gcode/block_words.h"
#include "gcode/program_warnings.h"
#include "tools/tando_sim/file_io.h"
#include "tools/tando_sim/machine_access.h"
#include "tools/tando_sim/options.h"
#include "tools/tando_sim/path_reducer.h"
#include "tools/tando_sim/report.h"
#include "tools/tando_sim/toolpath.h"
#include "vekbus/sim.h"

class DryRun : public ConsoleView {
 public:
  explicit DryRun(const SimOptions& options);
  ~DryRun() override;

  // Start-up, origin and loading. False, with the reason, when the machine or the program
  // could not be made ready: bad configuration, origin or file.
  bool Prepare(std::string& error);
  // Whether the set-up failed because the controllers stopped answering.
  bool setupLostTheLine() const { return setupComm_; }
  // The run in time, from Start until all motion has ended, or the check (every block at
  // once on a machine whose moves complete instantly).
  RunReport Run();
  RunReport Check();

  const Toolpath& toolpath() const { return toolpath_; }
  // The loaded program's warnings are found on a thread of their own while the program
  // runs or is checked: the scan only reads the program buffer, which neither changes.
  // ProgramWarnings waits for them and numbers them as the file does.
  void StartFindingWarnings();
  std::vector<ReportWarning> ProgramWarnings();
  // The machine's unit and the unit the program is read in; after ProgramWarnings.
  void ReportUnits(RunReport& report) const;

  // ConsoleView: the operator's side of the console.
  Answer AskYesNoCancel(const char* text) override;
  std::optional<std::string> ChooseProgramFile() override;
  void ListingChanged(const char* const* rows, int count, int selectedRow) override;
  bool PollInput() override;

 private:
  // What a message means for the run.
  enum class Stop { None, OperatorAction, Completed, BlockError, ToolError, Limit, Motion, Comm };
  // A check's last refused move: its line (the first of a chain of refusals that follow
  // from one another; -1 none) and the end it meant to reach, program coordinates.
  struct Refusal {
    int line = -1;
    float end[3] = {0, 0, 0};
    // The chain's line when this refusal (block result `result`) follows from it, or -1.
    int Follows(const Session& s, int result) const;
    void Note(Session& s, const BlockWords& words, int chainLine);
  };
  // How a run ended: its result and the buffer line it ended on.
  struct Ending {
    RunResult result;
    int line;
  };

  static void OnMessage(const char* text, int isError, void* user);
  static Stop StopOf(const char* text);
  void Message(const char* text);

  bool PrepareConfigDir(std::string& error);
  bool StartUp(std::string& error);
  bool WaitUntilIdle();
  bool SelectTool(std::string& error);
  bool ExecuteSetupLine(const char* line, const char* failure, std::string& error);
  bool MoveToOrigin(std::string& error);
  bool LoadProgram(std::string& error);
  std::string SetupFailure(const char* what) const;

  double Now();
  double Elapsed();
  void Tick();
  void WaitForNextTick();
  void ActOnSchedule();
  bool OperatorPressesStart();
  void Sample();
  void WriteTraceRow(double tickStart);

  void BeginCounting();
  void BeginPath();
  void ObserveLine();
  void CountBlock();
  void RecordBlockPath(int bufferLine);
  void CountCycleMoves(const CycleBlock& block);
  int LineRunning() const;
  bool FinishMotionAtOnce();
  bool PlaceAxesAtPathEnd();
  std::optional<Ending> ProgramStopped(Stop stop, int lineBefore, long blocksBefore);
  RunReport Finish(RunResult result, int bufferLine);
  int FileLine(int bufferLine) const;
  Stop StopOfTick(size_t firstMessage) const;

  SimOptions options_;
  MachineAccess machine_;        // the simulated machine, or controllers on a port
  std::unique_ptr<Console> console_;
  std::string configDir_;        // what the console reads; a copy when the port had to change
  std::string tempDir_;          // to remove at the end, or empty
  std::future<std::vector<ProgramWarning>> warnings_;  // buffer lines
  ProgramUnits programUnits_;                          // written by that scan

  // Messages shown before Start (the reason when the set-up fails), and those of the run
  // with what each meant for it.
  std::vector<std::string> setupMessages_;
  std::vector<ReportMessage> messages_;
  std::vector<Stop> messageStops_;
  bool counting_ = false;        // from Start on
  double startTime_ = 0;         // machine time at Start, seconds
  double lastTime_ = 0;          // machine time when last seen
  double intervalSeconds_ = 0.25;
  double nextTick_ = 0;          // machine time of the supervisor's next tick
  bool homingGaveUp_ = false;
  bool stalled_ = false;         // --stall has been carried out
  int holdStep_ = 0;             // --hold: 1 held, 2 resumed
  double startEnabledAt_ = -1;   // since Start, when Start was last enabled for the operator
  bool setupComm_ = false;       // "VEK Communications Error!" before Start

  // The block the console ran last, as the listing showed it moving on.
  int observedLine_ = 0;
  int executedLine_ = 0;
  int lineAtTick_ = 0;           // the console's current line as the last tick began
  int checkLine_ = -1;           // the line a check is at, or -1 in a run

  long blocks_ = 0, paths_ = 0, segments_ = 0, rapids_ = 0;
  long underrunBase_ = 0;        // the console's count at Start
  vekbus::AxisView lastAxis_[3] = {};  // as of the last tick, for after a network failure

  bool sampling_ = false;
  Toolpath toolpath_;
  ProgramPath programPath_;      // with --path
  std::optional<PathReducer> pathReducer_;  // for a program of many lines
  ProgramPath blockPath_;        // the block's own path, handed to the reducer
  std::FILE* trace_ = nullptr;
};

#endif
