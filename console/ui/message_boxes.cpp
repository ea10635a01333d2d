// The console's modal boxes on QMessageBox.
#include "console/ui/message_boxes.h"

#include <QMessageBox>

void ShowMessageBox(const char* text, bool isError) {
  QMessageBox box(isError ? QMessageBox::Critical : QMessageBox::NoIcon, "Quorvel CNC",
                  QString::fromLocal8Bit(text), QMessageBox::Ok);
  box.setObjectName(isError ? "ErrorMsgBox" : "SimpleMsgBox");
  box.exec();
}

Answer AskYesNoCancelBox(const char* text) {
  // A blank title: given an empty one, the windowing system shows the program's name.
  QMessageBox box(QMessageBox::Question, " ", QString::fromLocal8Bit(text),
                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
  box.setObjectName("QuestionBox");
  box.setDefaultButton(QMessageBox::Yes);
  box.setEscapeButton(QMessageBox::Cancel);
  switch (box.exec()) {
    case QMessageBox::Yes:
      return Answer::Yes;
    case QMessageBox::No:
      return Answer::No;
    default:
      return Answer::Cancel;
  }
}
