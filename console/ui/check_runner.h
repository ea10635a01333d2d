// Runs the program check in a separate tando-sim process, so that the window never waits
// and the console's own connection to the machine is never touched: first the check
// (refused lines, warnings, each block's programmed path; fast), then the run in virtual
// time (exact machine time, travel reached). The reports are read on a worker thread
// and handed back through signals. A new request ends the one in progress.
#ifndef CONSOLE_UI_CHECK_RUNNER_H
#define CONSOLE_UI_CHECK_RUNNER_H

#include <QObject>
#include <QProcess>
#include <QString>
#include <QThreadPool>

#include <memory>

#include "console/ui/preview_data.h"

// What to check, and the console's state that the check must share.
struct CheckRequest {
  QString program;       // the G-code file
  QString configDir;     // where tando.ini and tando.tll are
  Point3 origin{};       // program zero in machine coordinates, Z without the tool length
  int toolOffset = 0;    // active tool length entry, 0-based
  double toolLength = 0; // its length
  bool homed = true;     // the console's machine was homed; else G28 is refused, as in a run
};

class CheckRunner : public QObject {
  Q_OBJECT

 public:
  explicit CheckRunner(QString simPath, QObject* parent = nullptr);
  ~CheckRunner() override;

  void Start(const CheckRequest& request);
  void Cancel();
  bool busy() const { return stage_ != Stage::Idle; }
  const QString& simPath() const { return simPath_; }

  // tando-sim's arguments for the request (the run's when check is false).
  static QStringList Arguments(const CheckRequest& request, bool check);

 signals:
  void Checked(std::shared_ptr<const CheckReport> report);
  void Timed(RunSummary run);

 private:
  enum class Stage { Idle, Checking, Timing };
  void Launch(bool check);
  void Finished();
  void Deliver(int generation, std::shared_ptr<const CheckReport> report);
  void DeliverRun(int generation, RunSummary run);

  QString simPath_;
  QProcess process_;
  QByteArray output_;
  CheckRequest request_;
  Stage stage_ = Stage::Idle;
  int generation_ = 0;  // results of an older request are dropped
  QThreadPool pool_;    // reads the reports; waits for its work when destroyed
};

#endif
