// The two tando-sim processes of a check, one after the other, run at low priority so
// that a long run in virtual time never takes the processor from the console.
#include "console/ui/check_runner.h"

#include <unistd.h>

#include <cmath>

namespace {

// Fixed notation with six decimals, never an exponent, and a point whatever the locale, so the
// commas in --origin only separate axes: 0.5 gives 0.500000.
QString Number(double value) { return QString::number(value, 'f', 6); }

}  // namespace

CheckRunner::CheckRunner(QString simPath, QObject* parent)
    : QObject(parent), simPath_(std::move(simPath)) {
  // One thread keeps the reports in order: a check's report is handed back before that of its
  // timed run.
  pool_.setMaxThreadCount(1);
  process_.setProcessChannelMode(QProcess::SeparateChannels);
  process_.setChildProcessModifier([] { (void)!nice(10); });
  connect(&process_, &QProcess::readyReadStandardOutput, this,
          [this] { output_ += process_.readAllStandardOutput(); });
  connect(&process_, &QProcess::finished, this, &CheckRunner::Finished);
  // A process that fails to start emits no finished signal, so Finished is called from here; after
  // a crash finished still arrives, and calling it here too would handle one end twice.
  connect(&process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
    if (error == QProcess::FailedToStart) Finished();
  });
}

// Disconnecting first keeps the kill from calling Finished on an object being destroyed.
CheckRunner::~CheckRunner() {
  ++generation_;
  process_.disconnect(this);
  if (process_.state() != QProcess::NotRunning) {
    process_.kill();
    process_.waitForFinished(1000);
  }
}

QStringList CheckRunner::Arguments(const CheckRequest& r, bool check) {
  QStringList args{"--json", "--dir", r.configDir};
  if (check) args << "--check" << "--path";
  if (!r.homed) args << "--no-home";
  // The request counts entries from 0, the option from 1: entry 2 becomes --tool 3, and entry 0
  // sends no option.
  if (r.toolOffset != 0) args << "--tool" << QString::number(r.toolOffset + 1);
  // tando-sim presses Set All where the machine stands: program zero plus the tool length.
  const Point3& o = r.origin;
  if (o[0] != 0 || o[1] != 0 || o[2] != 0) {
    args << "--origin" << Number(o[0]) + "," + Number(o[1]) + "," + Number(o[2] + r.toolLength);
  }
  args << r.program;
  return args;
}

void CheckRunner::Start(const CheckRequest& request) {
  Cancel();
  request_ = request;
  Launch(true);
}

void CheckRunner::Cancel() {
  // Reports still being parsed carry the older number, so Deliver and DeliverRun drop them.
  ++generation_;
  stage_ = Stage::Idle;
  if (process_.state() != QProcess::NotRunning) {
    const QSignalBlocker quiet(process_);  // its end is no result
    process_.kill();
    process_.waitForFinished(1000);
  }
  output_.clear();
}

void CheckRunner::Launch(bool check) {
  // Set before the start, because Finished tells the two processes apart by the stage.
  stage_ = check ? Stage::Checking : Stage::Timing;
  output_.clear();
  process_.start(simPath_, Arguments(request_, check));
}

void CheckRunner::Finished() {
  if (stage_ == Stage::Idle) return;
  const bool check = stage_ == Stage::Checking;
  output_ += process_.readAllStandardOutput();
  QByteArray json = std::move(output_);
  output_.clear();
  QString complaint = QString::fromLocal8Bit(process_.readAllStandardError()).trimmed();
  if (process_.error() == QProcess::FailedToStart) complaint = "cannot start " + simPath_;
  // Copied here so that the worker never reads generation_, which changes on this object's thread.
  const int generation = generation_;
  if (check) {
    pool_.start([this, generation, json = std::move(json), complaint] {
      auto report = std::make_shared<CheckReport>(ParseCheckReport(json));
      // Text on stderr replaces the error only when the report itself failed; a good report
      // stands.
      if (!report->ok && !complaint.isEmpty()) report->error = complaint;
      QMetaObject::invokeMethod(this, [this, generation, report] { Deliver(generation, report); },
                                Qt::QueuedConnection);
    });
    // The run in time follows at once; a set-up failure (2) or a lost line (3) has already
    // been reported.
    const int status = process_.exitCode();
    // The stage goes straight from Checking to Timing, so busy() stays true between the processes,
    // even while the check's report is still being parsed.
    if (status != 2 && status != 3 && process_.error() != QProcess::FailedToStart) {
      Launch(false);
    } else {
      stage_ = Stage::Idle;
    }
    return;
  }
  // busy() turns false here, before Timed is emitted.
  stage_ = Stage::Idle;
  pool_.start([this, generation, json = std::move(json), complaint] {
    RunSummary run = ParseRunReport(json);
    if (!run.ok && !complaint.isEmpty()) run.error = complaint;
    QMetaObject::invokeMethod(this, [this, generation, run] { DeliverRun(generation, run); },
                              Qt::QueuedConnection);
  });
}

// If request 4 is replaced by 5 during parsing, 4 no longer matches and its report goes no
// further.
void CheckRunner::Deliver(int generation, std::shared_ptr<const CheckReport> report) {
  if (generation == generation_) emit Checked(std::move(report));
}

void CheckRunner::DeliverRun(int generation, RunSummary run) {
  if (generation == generation_) emit Timed(std::move(run));
}
