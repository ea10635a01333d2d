// Every window event of the console, connected to the console logic's handler of the same
// name. Values the operator edits (the manual line, the track bar, the check boxes and
// radio buttons) are handed over as they change; a servo box's new state goes through
// SetServoBoxChecked, which runs that box's Click handler.
#include "console/ui/wiring.h"

#include "console/console.h"
#include "console/ui/console_windows.h"

namespace {

// Joins the windows' signals to the console with small lambdas, each calling one Console method
// and keeping no state of its own. Signals without a value go straight to their handler; check
// boxes, the track bar and the manual line pass their new value along, and a spinner passes only
// its direction, translated here so that the console logic gets its own button type. A single
// QObject is the context of all connections, so their lifetime hangs on that one object.
UpDownButton Direction(UpDown::Button button) {
  return button == UpDown::Up ? UpDownButton::Up : UpDownButton::Down;
}

}  // namespace

std::unique_ptr<QObject> WireEvents(ConsoleWindows& windows, Console& console) {
  auto wiring = std::make_unique<QObject>();
  QObject* const link = wiring.get();  // the context of every connection
  Console* c = &console;
  TMainForm* form = &windows.MainForm;
  Ui::TMainForm& ui = form->ui;

  // Caution notice, shell and timers.
  QObject::connect(windows.WarningForm.ui.OKButton, &QPushButton::clicked, link,
                   [c] { c->OKButtonClick(); });
  QObject::connect(&form->StartupTimer, &QTimer::timeout, link, [c] { c->StartupTimerTimer(); });
  QObject::connect(&form->PathTimer, &QTimer::timeout, link, [c] { c->PathTimerTimer(); });
  // A program loads a slice per tick, so that the window answers while a large one loads.
  QObject::connect(&form->LoadTimer, &QTimer::timeout, link, [c] { c->LoadTimerTimer(); });
  c->SetLoadsInSlices(true);
  QObject::connect(ui.HelpButton, &QPushButton::clicked, link, [c] { c->HelpButtonClick(); });
  QObject::connect(ui.BitBtn1, &QPushButton::clicked, link, [c] { c->BitBtn1Click(); });
  QObject::connect(form, &TMainForm::Closing, link, [c] { c->FormClose(); });

  // Position displays, origins and servos.
  QObject::connect(ui.MachineRB, &QRadioButton::clicked, link,
                   [c, form] { c->SetProgramCoordinates(form->ui.ProgramRB->isChecked()); });
  QObject::connect(ui.ProgramRB, &QRadioButton::clicked, link,
                   [c, form] { c->SetProgramCoordinates(form->ui.ProgramRB->isChecked()); });
  QObject::connect(ui.XOrgButton, &QPushButton::clicked, link, [c] { c->XOrgButtonClick(); });
  QObject::connect(ui.YOrgButton, &QPushButton::clicked, link, [c] { c->YOrgButtonClick(); });
  QObject::connect(ui.ZOrgButton, &QPushButton::clicked, link, [c] { c->ZOrgButtonClick(); });
  QObject::connect(ui.SetOrgButton, &QPushButton::clicked, link, [c] { c->SetOrgButtonClick(); });
  QObject::connect(ui.AllOnButton, &QPushButton::clicked, link, [c] { c->AllOnButtonClick(); });
  QObject::connect(ui.AllOffButton, &QPushButton::clicked, link, [c] { c->AllOffButtonClick(); });
  QObject::connect(ui.XOnCB, &QCheckBox::clicked, link,
                   [c](bool on) { c->SetServoBoxChecked(AxisX, on); });  // XOnCBClick
  QObject::connect(ui.YOnCB, &QCheckBox::clicked, link,
                   [c](bool on) { c->SetServoBoxChecked(AxisY, on); });  // YOnCBClick
  QObject::connect(ui.ZOnCB, &QCheckBox::clicked, link,
                   [c](bool on) { c->SetServoBoxChecked(AxisZ, on); });  // ZOnCBClick

  // Jogging: press per button, release per axis (both buttons of an axis), and the loss of
  // a held button's mouse.
  QObject::connect(ui.XPlusButton, &JogButton::MouseDown, link, [c] { c->XPlusButtonMouseDown(); });
  QObject::connect(ui.XMinusButton, &JogButton::MouseDown, link, [c] { c->XMinusButtonMouseDown(); });
  QObject::connect(ui.YPlusButton, &JogButton::MouseDown, link, [c] { c->YPlusButtonMouseDown(); });
  QObject::connect(ui.YMinusButton, &JogButton::MouseDown, link, [c] { c->YMinusButtonMouseDown(); });
  QObject::connect(ui.ZPlusButton, &JogButton::MouseDown, link, [c] { c->ZPlusButtonMouseDown(); });
  QObject::connect(ui.ZMinusButton, &JogButton::MouseDown, link, [c] { c->ZMinusButtonMouseDown(); });
  for (JogButton* x : {ui.XPlusButton, ui.XMinusButton}) {
    QObject::connect(x, &JogButton::MouseUp, link, [c] { c->XPlusButtonMouseUp(); });
  }
  for (JogButton* y : {ui.YPlusButton, ui.YMinusButton}) {
    QObject::connect(y, &JogButton::MouseUp, link, [c] { c->YPlusButtonMouseUp(); });
  }
  for (JogButton* z : {ui.ZPlusButton, ui.ZMinusButton}) {
    QObject::connect(z, &JogButton::MouseUp, link, [c] { c->ZPlusButtonMouseUp(); });
  }
  for (JogButton* jog : form->jogButtons()) {
    QObject::connect(jog, &JogButton::CaptureLost, link, [c] { c->JogCaptureLost(); });
  }
  QObject::connect(ui.JogTrackBar, &QSlider::valueChanged, link,
                   [c](int position) { c->SetJogTrackBarPosition(position); });

  // Overrides, contouring and the manual line.
  QObject::connect(ui.FeedrateUD, &UpDown::Clicked, link,
                   [c](UpDown::Button button) { c->FeedrateUDClick(Direction(button)); });
  QObject::connect(ui.RapidUD, &UpDown::Clicked, link,
                   [c](UpDown::Button button) { c->RapidUDClick(Direction(button)); });
  QObject::connect(ui.ContouringCB, &QCheckBox::clicked, link,
                   [c](bool on) { c->SetContouringChecked(on); });
  QObject::connect(ui.ImmediateEdit, &QLineEdit::textChanged, link,
                   [c](const QString& text) { c->SetImmediateEditText(text.toLatin1().toStdString()); });
  QObject::connect(ui.ImmediateEdit, &ManualLineEdit::Entered, link, [c] { c->ImmediateEditEnter(); });
  QObject::connect(ui.ImmediateEdit, &ManualLineEdit::Clicked, link, [c] { c->ImmediateEditClick(); });
  QObject::connect(ui.ExecuteButton, &QPushButton::clicked, link, [c] { c->ExecuteButtonClick(); });

  // Program run control.
  QObject::connect(ui.OpenButton, &QPushButton::clicked, link, [c] { c->OpenButtonClick(); });
  ui.GList->SetProgram(&console.session().program);  // looked through by its scroll bar
  QObject::connect(ui.StartButton, &QPushButton::clicked, link, [c] { c->StartButtonClick(); });
  QObject::connect(ui.StepButton, &QPushButton::clicked, link, [c] { c->StepButtonClick(); });
  QObject::connect(ui.StopButton, &QPushButton::clicked, link, [c] { c->StopButtonClick(); });
  QObject::connect(ui.ResetButton, &QPushButton::clicked, link, [c] { c->ResetButtonClick(); });
  QObject::connect(ui.FeedholdButton, &QPushButton::clicked, link, [c] { c->FeedholdButtonClick(); });
  QObject::connect(ui.ResumeButton, &QPushButton::clicked, link, [c] { c->ResumeButtonClick(); });
  QObject::connect(ui.AbortButton, &QPushButton::clicked, link, [c] { c->AbortButtonClick(); });
  return wiring;
}
