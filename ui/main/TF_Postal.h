#pragma once
// TF_Postal: the postal-layout window. It shows and edits the eight layout
// options of the main query's current record (three check boxes, five
// choices), previews the record's postal address as they lay it out, saves
// them as the defaults of new records, and applies them to every record of
// the current view. It stays on top without blocking the main window and
// follows the current record while it is open.
//
// The window is created before the data module: its controls are bound to
// the address source the first time it is shown.

#include <QDialog>
#include <QStringList>
#include <array>
#include <functional>

class QPlainTextEdit;
class QPushButton;

namespace vesk {

class TDBCheckBox;
class TDBRadioGroup;
class MainWindowServices;
class TWarningLight;

// The option check boxes and choices, in the window's order.
enum PostalCheck { kPostalCivil, kPostalState, kPostalCountry, kPostalCheckCount };
enum PostalChoice {
  kPostalFirstLast,  // 0 last name first, 1 first name first
  kPostalCityZip,    // 0 European, 1 Anglo-American
  kPostalCompName,   // 0 name, 1 company, 2 both
  kPostalAddress,    // 0 private address, 1 work address
  kPostalOnePhone,   // 0 home, 1 work, 2 mobile
  kPostalChoiceCount
};

// One set of layout options; a choice is its item's position, -1 for none.
struct PostalOptions {
  std::array<bool, kPostalCheckCount> checks{};
  std::array<int, kPostalChoiceCount> positions{-1, -1, -1, -1, -1};
};

// The preview of a record's postal address under `options`; `column` gives
// the text of one of the record's columns (empty for null).
[[nodiscard]] QStringList PostalPreviewLines(const PostalOptions& options,
                                             const std::function<QString(const char* column)>& column);

class TF_Postal : public QDialog {
  Q_OBJECT

 public:
  // `setDataChangeAttached` detaches (false) and re-attaches (true) the main
  // window's data-change handler around the application to every record.
  TF_Postal(MainWindowServices& services, std::function<void(bool attached)> setDataChangeAttached,
            QWidget* parent = nullptr);

  // Shows the window (bound to the current record) and brings it forward.
  void ShowFor();
  // The main window's current record changed: follow it while shown.
  void RecordChanged();

  // What the window's controls show now.
  [[nodiscard]] PostalOptions CurrentOptions() const;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void BuildWindow();
  void BindControls();
  void Refresh();
  void StyleClicked(int position);
  void EditClicked();
  void SaveAsDefaults();
  void ApplyToAll();
  // Writes `options` into every record of the open view; raises at the
  // first record that cannot be posted, that record's edit dropped.
  void WriteIntoEveryRecord(const PostalOptions& options);
  // The light: the options equal the saved defaults of new records.
  [[nodiscard]] bool EqualsSavedDefaults(const PostalOptions& options) const;

  MainWindowServices& services_;
  std::function<void(bool)> setDataChangeAttached_;
  bool bound_ = false;
  std::array<TDBCheckBox*, kPostalCheckCount> checks_{};
  std::array<TDBRadioGroup*, kPostalChoiceCount> choices_{};
  QPlainTextEdit* preview_ = nullptr;
  TWarningLight* light_ = nullptr;
};

}  // namespace vesk
