#pragma once
// TF_Date, the due-date window ("Echéances") that B_Appoint opens on the
// current record: a month calendar set to the record's date (today when it
// has none), a month list and a year box to jump with "Aller en:", and the
// record's two flags of its date (birthday, wipe once past). "&Fermer" puts
// the calendar's date into the record and posts it; "A&nnuler" leaves the
// date as it was.
//
// Created hidden before the data module exists; it binds to the address
// source at its first showing.

#include <QDate>
#include <QDialog>

class QCalendarWidget;
class QComboBox;
class QSpinBox;

namespace vesk {

class MainWindowServices;
class TDBCheckBox;

class TF_Date : public QDialog {
  Q_OBJECT
 public:
  explicit TF_Date(MainWindowServices& services, QWidget* parent = nullptr);

  // The calendar's range.
  static constexpr int kFirstYear = 1900;
  static constexpr int kLastYear = 2099;

  // The same day in `month` of `year`, or the month's last day when shorter.
  [[nodiscard]] static QDate SameDayIn(QDate date, int month, int year);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void BindControls();
  void GoTo();
  void ShowMonthAndYear(QDate date);
  void CloseWithDate();

  MainWindowServices& services_;
  QCalendarWidget* calendar_;
  QComboBox* month_;
  QSpinBox* year_;
  TDBCheckBox* birthday_;
  TDBCheckBox* wipe_;
  bool bound_ = false;
};

}  // namespace vesk
