/*
 * Runs the due-date dialog for the current record. The constructor builds the calendar, the month
 * and year jump row, the two flag boxes and the buttons. At each showing, showEvent binds the
 * flags to the address source on the first pass, then sets the calendar from the record's
 * Appointment field. CloseWithDate writes the selected date back through the query and closes only
 * when the post succeeds. The month combo and the year box follow the calendar's page, and GoTo
 * moves the calendar to them.
 */
#include "ui/reminders/TF_Date.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "data/DueDates.h"
#include "ui/main/MainWindowServices.h"
#include "ui/widgets/TDBCheckBox.h"

namespace vesk {

namespace {

// Index 0 is January, so a combo index is always the month number minus one; ShowMonthAndYear and
// GoTo rely on this.
constexpr const char* kMonths[] = {"Janvier", "Février", "Mars",      "Avril",   "Mai",      "Juin",
                                   "Juillet", "Août",    "Septembre", "Octobre", "Novembre", "Décembre"};

// Sets the object name, the key TranslateForm looks a control up by, and hands the widget back so
// creation and naming fit on one line.
template <typename Widget>
Widget* Named(Widget* widget, const char* name) {
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

}  // namespace

TF_Date::TF_Date(MainWindowServices& services, QWidget* parent) : QDialog(parent), services_(services) {
  setObjectName(QStringLiteral("F_Date"));
  setWindowTitle(QString::fromUtf8("Echéances"));

  calendar_ = Named(new QCalendarWidget(this), "MonthCalendar");
  // The same years as the year box, so a date reached with GoTo always lies inside the calendar's
  // range.
  calendar_->setDateRange(QDate(kFirstYear, 1, 1), QDate(kLastYear, 12, 31));
  calendar_->setGridVisible(true);
  // Paging with the calendar's own arrows keeps the month combo and the year box on the shown
  // page.
  connect(calendar_, &QCalendarWidget::currentPageChanged, this,
          [this](int year, int month) { ShowMonthAndYear(QDate(year, month, 1)); });

  month_ = Named(new QComboBox(this), "CB_Month");
  for (const char* name : kMonths) month_->addItem(QString::fromUtf8(name));
  year_ = Named(new QSpinBox(this), "E_Year");
  year_->setRange(kFirstYear, kLastYear);
  auto* goTo = Named(new QPushButton(QStringLiteral("Aller en:"), this), "B_Goto");
  connect(goTo, &QPushButton::clicked, this, &TF_Date::GoTo);
  auto* jump = new QHBoxLayout;
  jump->addWidget(goTo);
  jump->addWidget(month_, 1);
  jump->addWidget(year_);

  auto* flags = Named(new QGroupBox(QString::fromUtf8("Cette échéance "), this), "GB_Flags");
  birthday_ = Named(new TDBCheckBox(flags), "CB_Birthday");
  birthday_->setText(QStringLiteral("est un anniversaire"));
  wipe_ = Named(new TDBCheckBox(flags), "CB_Delete");
  wipe_->setText(QString::fromUtf8("doit être effacée après expiration"));
  auto* flagsLayout = new QVBoxLayout(flags);
  flagsLayout->addWidget(birthday_);
  flagsLayout->addWidget(wipe_);

  auto* close = Named(new QPushButton(QStringLiteral("&Fermer"), this), "B_Close");
  // Enter in the dialog saves the date rather than cancelling.
  close->setDefault(true);
  connect(close, &QPushButton::clicked, this, &TF_Date::CloseWithDate);
  auto* cancel = Named(new QPushButton(QStringLiteral("A&nnuler"), this), "B_Cancel");
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(close);
  buttons->addWidget(cancel);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(calendar_);
  layout->addLayout(jump);
  layout->addWidget(flags);
  layout->addLayout(buttons);
  // Built hidden; the first showing does the data binding, because the data module may not exist
  // yet.
  hide();
}

QDate TF_Date::SameDayIn(QDate date, int month, int year) {
  const QDate first(year, month, 1);
  // The day is clamped to the target month's length. For example, 31 January moved to February
  // 2023 gives 28 February; 15 March gives 15 February.
  return QDate(year, month, std::min(date.day(), first.daysInMonth()));
}

void TF_Date::BindControls() {
  // Binds only once; later showings reuse the first binding.
  if (bound_) return;
  bound_ = true;
  TDataSource* source = &services_.DataModule().AddressSource;
  birthday_->SetDataSource(source);
  birthday_->SetDataField(QStringLiteral("IsBirthday"));
  wipe_->SetDataSource(source);
  wipe_->SetDataField(QStringLiteral("Delete"));
}

void TF_Date::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  BindControls();
  setFont(services_.Window().font());
  const TVdbQuery& query = services_.DataModule().Query;
  std::optional<QDate> date;
  // A date is read only from an open query with a current record; when DateOfField gives nothing,
  // today is shown.
  if (query.Active() && !query.IsEmpty()) date = DateOfField(query.FieldByName("Appointment"));
  const QDate shown = date.value_or(QDate::currentDate());
  calendar_->setSelectedDate(shown);
  // setCurrentPage emits currentPageChanged only when the page really moves, so the combo and year
  // box are also set directly below.
  calendar_->setCurrentPage(shown.year(), shown.month());
  ShowMonthAndYear(shown);
}

void TF_Date::ShowMonthAndYear(QDate date) {
  month_->setCurrentIndex(date.month() - 1);
  year_->setValue(date.year());
}

void TF_Date::GoTo() {
  // The day of the selected date is kept and clamped by SameDayIn, so moving from 31 May to June
  // lands on 30 June.
  const QDate target = SameDayIn(calendar_->selectedDate(), month_->currentIndex() + 1, year_->value());
  calendar_->setSelectedDate(target);
  calendar_->setCurrentPage(target.year(), target.month());
}

void TF_Date::CloseWithDate() {
  const QDate date = calendar_->selectedDate();
  const bool posted = services_.ShowingErrors([this, date] {
    TVdbQuery& query = services_.DataModule().Query;
    // Edit is called only from browse state; when the query is already inserting or editing, the
    // field is written into the pending record as it is.
    if (query.State() == dsBrowse) query.Edit();
    // The field takes a day count from 30 December 1899; for example 1 January 1900 is stored as
    // 2.
    query.FieldByName("Appointment").SetAsDateTime(QDate(1899, 12, 30).daysTo(date));
    query.Post();
  });
  // On a failed post ShowingErrors returns false, and the dialog stays open with its date.
  if (posted) accept();
}

}  // namespace vesk
