/*
 * Builds the report window once and keeps it hidden until needed. Each ShowReport copies the data
 * module's RepairReport into shown_ and the memo, scrolls to the end and runs the dialog modally.
 * SaveReport writes shown_ through QSaveFile to the report file in the program folder, one UTF-8
 * line per entry, each ending in a newline, so the file is replaced only after a full write and
 * commit.
 */
#include "ui/maintenance/TF_Repair.h"

#include <QDir>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QVBoxLayout>

#include "ui/main/MainWindowServices.h"

namespace vesk {

namespace {

// "Report saved in RepairLog.txt."
constexpr int kMsgReportSaved = 71;

}  // namespace

TF_Repair::TF_Repair(MainWindowServices& services, QWidget* parent) : QDialog(parent), services_(services) {
  setObjectName(QStringLiteral("F_Repair"));
  setWindowTitle(QString::fromUtf8("Réparation des tables"));
  memo_ = new QPlainTextEdit(this);
  memo_->setObjectName(QStringLiteral("RepairLogMemo"));
  memo_->setReadOnly(true);
  memo_->setLineWrapMode(QPlainTextEdit::NoWrap);
  auto* save = new QPushButton(QStringLiteral("&Sauvegarder le rapport"), this);
  save->setObjectName(QStringLiteral("B_Save"));
  connect(save, &QPushButton::clicked, this, &TF_Repair::SaveReport);
  auto* close = new QPushButton(QStringLiteral("&Fermer"), this);
  close->setObjectName(QStringLiteral("B_Close"));
  close->setDefault(true);
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(save);
  buttons->addStretch(1);
  buttons->addWidget(close);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(memo_, 1);
  layout->addLayout(buttons);
  resize(560, 400);
  hide();
}

void TF_Repair::ShowReport() {
  // Takes the main window's font on each call, so later font changes reach the report.
  setFont(services_.Window().font());
  shown_ = services_.DataModule().RepairReport;
  memo_->setPlainText(shown_.join(u'\n'));
  memo_->moveCursor(QTextCursor::End);
  exec();
}

void TF_Repair::SaveReport() {
  const QString path = services_.ProgramFolder() + QString::fromLatin1(kReportFileName);
  QSaveFile file(path);
  QByteArray text;
  for (const QString& line : shown_) text += line.toUtf8() + '\n';
  // If opening, writing the whole text or committing fails, the path and Qt's error text are shown
  // and the memo is left unchanged.
  if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
    services_.ShowError(QStringLiteral("Cannot write file \"%1\": %2").arg(QDir::toNativeSeparators(path), file.errorString()));
    return;
  }
  memo_->appendPlainText(services_.Message(kMsgReportSaved));
}

}  // namespace vesk
