/*
 * Builds the modal preview dialog from an ImportPreview: a count label, a read-only grid of the
 * records under the preview's column names, and either the problem list or a line saying there is
 * none. ShowImportPreview creates the dialog on the stack, runs exec(), and returns true only on
 * acceptance. Acceptance comes from the "&Importer" button, which is enabled only when recordCount
 * is above zero. The French captions are translated by TranslateToCurrentLanguage before the count
 * is filled in.
 */
#include "ui/exchange/F_ImportPreview.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "ui/widgets/FormTranslator.h"

namespace vesk {

namespace {

QLabel* Label(const char* objectName, const QString& caption, QWidget* parent) {
  auto* label = new QLabel(caption, parent);
  label->setObjectName(QString::fromLatin1(objectName));
  return label;
}

// The grid has one row per record and one column per name; values past the column count are
// dropped and short records leave cells empty, so with 3 columns a record of 5 values shows its
// first 3.
QTableWidget* RecordGrid(const ImportPreview& preview, QWidget* parent) {
  auto* grid = new QTableWidget(static_cast<int>(preview.records.size()), static_cast<int>(preview.columns.size()),
                                parent);
  grid->setObjectName(QStringLiteral("SG_Records"));
  grid->setHorizontalHeaderLabels(preview.columns);
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  for (int row = 0; row < preview.records.size(); ++row) {
    const QStringList& values = preview.records[row];
    for (int column = 0; column < values.size() && column < preview.columns.size(); ++column) {
      grid->setItem(row, column, new QTableWidgetItem(values[column]));
    }
  }
  return grid;
}

}  // namespace

F_ImportPreview::F_ImportPreview(const ImportPreview& preview, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("F_ImportPreview"));
  setWindowTitle(QStringLiteral("Aperçu de l'importation"));
  setModal(true);

  // The count's caption holds "%1", replaced once the translation is applied.
  auto* count = Label("L_Count", QStringLiteral("Enregistrements à importer : %1"), this);
  auto* problemsTitle = Label("L_Problems", QStringLiteral("Problèmes relevés :"), this);
  auto* problems = new QPlainTextEdit(preview.problems.join(QLatin1Char('\n')), this);
  problems->setObjectName(QStringLiteral("M_Problems"));
  problems->setReadOnly(true);
  auto* noProblems = Label("L_NoProblem", QStringLiteral("Aucun problème relevé."), this);
  // Only one of the two shows: the problems title and text when there are problems, otherwise the
  // "no problem" label.
  problems->setVisible(!preview.problems.isEmpty());
  problemsTitle->setVisible(!preview.problems.isEmpty());
  noProblems->setVisible(preview.problems.isEmpty());

  auto* buttons = new QDialogButtonBox(this);
  QPushButton* import = buttons->addButton(QStringLiteral("&Importer"), QDialogButtonBox::AcceptRole);
  import->setObjectName(QStringLiteral("B_Import"));
  import->setEnabled(preview.recordCount > 0);
  QPushButton* cancel = buttons->addButton(QStringLiteral("&Annuler"), QDialogButtonBox::RejectRole);
  cancel->setObjectName(QStringLiteral("B_Cancel"));
  cancel->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(count);
  // Stretch 3 against 1 gives the grid three times the extra height that the problems text gets.
  layout->addWidget(RecordGrid(preview, this), 3);
  layout->addWidget(noProblems);
  layout->addWidget(problemsTitle);
  layout->addWidget(problems, 1);
  layout->addWidget(buttons);
  resize(760, 520);

  TranslateToCurrentLanguage(*this);
  // For recordCount 12 the translated caption's "%1" becomes "12".
  count->setText(count->text().arg(preview.recordCount));
}

bool ShowImportPreview(QWidget* parent, const ImportPreview& preview) {
  F_ImportPreview window(preview, parent);
  return window.exec() == QDialog::Accepted;
}

}  // namespace vesk
