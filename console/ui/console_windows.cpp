// Mirroring the console logic's Controls onto the windows, and the view's services.
#include "console/ui/console_windows.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QScreen>
#include <QUrl>

#include <algorithm>
#include <utility>

#include "console/ui/jog_button.h"
#include "console/ui/message_boxes.h"
#include "console/ui/text_room.h"
#include "vekbus/vekbus.h"

namespace {

void RouteMessage(const char* text, int isError, void* user) {
  static_cast<ConsoleWindows*>(user)->ShowMessage(text, isError != 0);
}

constexpr int kPositionPixels = 32;         // the position displays' font size in the form
constexpr int kSmallestPositionPixels = 8;  // below this a display would be unreadable

void CentreOnScreen(QWidget& window) {
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    window.move(screen->availableGeometry().center() - window.rect().center());
  }
}

// Setters that touch a control only when its state differs, with its signals blocked:
// mirroring must never look like the operator's input.
void SetText(QLineEdit* edit, const QString& text) {
  if (edit->text() == text) return;
  const QSignalBlocker quiet(edit);
  edit->setText(text);
}

// A read-only display: its text from the start (the sign first, should it ever not fit),
// its colour, and fontRule (empty: the form's font).
void SetDisplay(QLineEdit* edit, const DisplayState& display, const QString& fontRule = {}) {
  if (edit->text() != QLatin1String(display.text)) {
    SetText(edit, QString::fromLatin1(display.text));
    edit->home(false);
  }
  QString sheet = display.colour == DisplayColour::Silver
                      ? QString("background-color: #%1;").arg(kSilverRgb, 6, 16, QChar('0'))
                      : QString();
  sheet += fontRule;
  if (edit->styleSheet() != sheet) edit->setStyleSheet(sheet);
}

void SetChecked(QAbstractButton* button, bool checked) {
  if (button->isChecked() == checked) return;
  const QSignalBlocker quiet(button);
  button->setChecked(checked);
}

void SetEnabled(QWidget* widget, bool enabled) {
  if (widget->isEnabled() != enabled) widget->setEnabled(enabled);
}

void SetUpDown(UpDown* upDown, const UpDownState& state) {
  upDown->setMinimum(state.min);
  upDown->setMaximum(state.max);
  upDown->setPosition(state.position);
}

void SetTrackBar(QSlider* slider, const TrackBarState& state) {
  const QSignalBlocker quiet(slider);
  slider->setRange(state.min, state.max);
  slider->setValue(state.position);
}

void SetTimer(QTimer& timer, const TimerState& state, bool allowed) {
  if (timer.interval() != state.intervalMs) timer.setInterval(state.intervalMs);
  const bool run = state.enabled && allowed;
  if (run && !timer.isActive()) timer.start();
  if (!run && timer.isActive()) timer.stop();
}

}  // namespace

ConsoleWindows::ConsoleWindows() {
  inputWatch_.Watch({&MainForm, &HomeForm});  // homing's own windows
  VekSetMessageHandler(&RouteMessage, this);
}

ConsoleWindows::~ConsoleWindows() {
  VekSetMessageHandler(nullptr, nullptr);
  SetCursor(Cursor::Default);
}

void ConsoleWindows::ControlsChanged(const Controls& controls) {
  MirrorMainForm(controls);
  MirrorTimers(controls);
  SetCursor(controls.cursor);
  MirrorWindows(controls);
  if (mirrored) mirrored(controls);
}

void ConsoleWindows::MirrorMainForm(const Controls& c) {
  Ui::TMainForm& ui = MainForm.ui;
  MirrorPositions(c);
  SetChecked(ui.MachineRB, c.MachineRB.checked);
  SetChecked(ui.ProgramRB, c.ProgramRB.checked);
  SetChecked(ui.XOnCB, c.XOnCB.checked);
  SetChecked(ui.YOnCB, c.YOnCB.checked);
  SetChecked(ui.ZOnCB, c.ZOnCB.checked);

  const std::pair<QPushButton*, const ButtonState*> buttons[] = {
      {ui.XPlusButton, &c.XPlusButton},   {ui.YPlusButton, &c.YPlusButton},
      {ui.ZPlusButton, &c.ZPlusButton},   {ui.XMinusButton, &c.XMinusButton},
      {ui.YMinusButton, &c.YMinusButton}, {ui.ZMinusButton, &c.ZMinusButton},
      {ui.ExecuteButton, &c.ExecuteButton}, {ui.StartButton, &c.StartButton},
      {ui.StepButton, &c.StepButton},     {ui.ResetButton, &c.ResetButton},
      {ui.OpenButton, &c.OpenButton}};
  QPushButton* defaultButton = nullptr;
  for (const auto& [button, state] : buttons) {
    SetEnabled(button, state->enabled);
    if (state->isDefault) defaultButton = button;
  }
  MainForm.SetDefaultButton(defaultButton);  // never reset once set, as the logic keeps it

  SetTrackBar(ui.JogTrackBar, c.JogTrackBar);
  SetDisplay(ui.FeedrateEdit, c.FeedrateEdit);
  SetUpDown(ui.FeedrateUD, c.FeedrateUD);
  SetDisplay(ui.RapidEdit, c.RapidEdit);
  SetUpDown(ui.RapidUD, c.RapidUD);
  SetDisplay(ui.ToolNumEdit, c.ToolNumEdit);
  SetDisplay(ui.ToolLenEdit, c.ToolLenEdit);
  SetChecked(ui.ContouringCB, c.ContouringCB.checked);

  SetText(ui.ImmediateEdit, QString::fromLatin1(c.ImmediateEdit.text.c_str()));
  if (c.ImmediateEdit.selectRequests != selectRequestsApplied_) {
    selectRequestsApplied_ = c.ImmediateEdit.selectRequests;
    const int size = static_cast<int>(ui.ImmediateEdit->text().size());
    const int start = std::clamp(c.ImmediateEdit.selectStart, 0, size);
    ui.ImmediateEdit->setSelection(start, std::min(c.ImmediateEdit.selectLength, size - start));
  }
  ui.GList->SetRows(c.GList.rows, c.GList.count, c.GList.selectedRow);
}

// Every position shows whole, sign included: when a text outgrows its field at the form's
// font size, the three displays share the largest smaller size at which all fit.
void ConsoleWindows::MirrorPositions(const Controls& c) {
  Ui::TMainForm& ui = MainForm.ui;
  const std::pair<QLineEdit*, const DisplayState*> displays[] = {
      {ui.XPosEdit, &c.XPosEdit}, {ui.YPosEdit, &c.YPosEdit}, {ui.ZPosEdit, &c.ZPosEdit}};
  bool textChanged = false;
  for (const auto& [edit, state] : displays) textChanged |= edit->text() != QLatin1String(state->text);
  if (textChanged) {
    const int size = FittingPixelSize({{ui.XPosEdit, QString::fromLatin1(c.XPosEdit.text)},
                                       {ui.YPosEdit, QString::fromLatin1(c.YPosEdit.text)},
                                       {ui.ZPosEdit, QString::fromLatin1(c.ZPosEdit.text)}},
                                      kPositionPixels, kSmallestPositionPixels);
    positionFont_ = size < kPositionPixels ? QString("font-size: %1px;").arg(size) : QString();
  }
  for (const auto& [edit, state] : displays) SetDisplay(edit, *state, positionFont_);
}

void ConsoleWindows::MirrorTimers(const Controls& c) {
  const bool open = !MainForm.closed();
  SetTimer(MainForm.PathTimer, c.PathTimer, open);
  SetTimer(MainForm.StartupTimer, c.StartupTimer, open);
  SetTimer(MainForm.LoadTimer, c.LoadTimer, open);
}

void ConsoleWindows::MirrorWindows(const Controls& c) {
  if (c.MainForm.closed) {
    CloseMainWindow();
  } else if (c.MainForm.visible && !mainShown_) {
    mainShown_ = true;
    CentreOnScreen(MainForm);
    MainForm.show();
  }

  const bool notice = c.WarningForm.visible && !c.WarningForm.closed;
  if (notice && !WarningForm.isVisible()) {
    CentreOnScreen(WarningForm);
    WarningForm.show();
  } else if (!notice && WarningForm.isVisible()) {
    WarningForm.hide();
    MainForm.activateWindow();  // the operator works on in the main window
  }

  const bool homing = c.HomeForm.visible && !c.HomeForm.closed;
  if (homing && !HomeForm.isVisible()) {
    CentreOnScreen(HomeForm);
    HomeForm.show();
    HomeForm.repaint();  // homing does not return to the event loop while it waits
  } else if (!homing && HomeForm.isVisible()) {
    HomeForm.hide();
  }
  ArmWatch(homing);
}

void ConsoleWindows::ArmWatch(bool armed) { inputWatch_.SetArmed(armed && modalsOpen_ == 0); }

ConsoleWindows::ModalScope::ModalScope(ConsoleWindows& windows) : windows_(windows) {
  windows_.LoseJogCapture();
  ++windows_.modalsOpen_;
  windows_.inputWatch_.SetArmed(false);
}

// The watch stays off; homing's next poll arms it again.
ConsoleWindows::ModalScope::~ModalScope() { --windows_.modalsOpen_; }

void ConsoleWindows::SetCursor(Cursor cursor) {
  if (cursor == cursor_) return;
  if (cursor_ != Cursor::Default) QApplication::restoreOverrideCursor();
  cursor_ = cursor;
  if (cursor == Cursor::Busy) QApplication::setOverrideCursor(Qt::WaitCursor);
  if (cursor == Cursor::AppStarting) QApplication::setOverrideCursor(Qt::BusyCursor);
}

void ConsoleWindows::LoseJogCapture() {
  for (JogButton* jog : MainForm.jogButtons()) jog->LoseCapture();
}

void ConsoleWindows::ShowMessage(const char* text, bool isError) {
  const ModalScope modal(*this);
  ShowMessageBox(text, isError);
}

Answer ConsoleWindows::AskYesNoCancel(const char* text) {
  const ModalScope modal(*this);
  return AskYesNoCancelBox(text);
}

std::optional<std::string> ConsoleWindows::ChooseProgramFile() {
  if (nextProgram_) {
    chosenProgram_ = *std::exchange(nextProgram_, std::nullopt);
    ++programChoices_;
    return chosenProgram_;
  }
  const ModalScope modal(*this);
  // No filter and no initial folder; a typed name without extension gets ".txt". The
  // file need not exist: the loader reports a file it cannot open.
  QFileDialog dialog(&MainForm);
  dialog.setObjectName("OpenDialog");
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setDefaultSuffix("txt");
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList files = dialog.selectedFiles();
  chosenProgram_ = files.isEmpty() ? std::string() : files.first().toLocal8Bit().toStdString();
  ++programChoices_;
  return chosenProgram_;
}

bool ConsoleWindows::OpenDocument(const char* path) {
  // The desktop's opener would report success for a missing file, so look first.
  const QFileInfo document(QDir::current(), QString::fromLocal8Bit(path));
  if (!document.isFile()) return false;
  return QDesktopServices::openUrl(QUrl::fromLocalFile(document.absoluteFilePath()));
}

void ConsoleWindows::CloseMainWindow() {
  inputWatch_.SetArmed(false);  // homing is over once the program closes
  if (!MainForm.closed()) MainForm.close();
}

bool ConsoleWindows::PollInput() {
  ArmWatch(true);
  return inputWatch_.Poll();
}
