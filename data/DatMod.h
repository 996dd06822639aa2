#pragma once
// TDatMod: the data module. It owns the database "VESK", every table and
// query object of the address book with its data source, and the rules that
// run when records are inserted, edited, posted and deleted: the pending log
// action, the change flags read by the automatic copy, the log lines, the
// flush after each posted address, the defaults of a new address, and the
// display fields of every address read. Windows reach the data only here.
//
// What it needs from the application shell (messages, the log, settings)
// comes in through DatModHooks, so the module runs headless in tests.
//
// Not thread-safe: it lives on the user-interface thread.

#include <array>
#include <functional>
#include <string>

#include <QChar>
#include <QString>
#include <QStringList>

#include "data/DisplayFields.h"
#include "data/MainQuery.h"
#include "engine/components/DataSource.h"
#include "engine/components/VdbDatabase.h"
#include "engine/components/VdbQuery.h"
#include "engine/components/VdbTable.h"

namespace vesk {

// What a new address record starts with ([Database] defcountry and [Postal]).
struct NewRecordValues {
  std::string defaultCountry;
  bool civil = false;
  bool state = false;
  bool country = false;
  std::string addressIsHome = "0";
  std::string firstLast = "0";
  std::string cityZip = "0";
  std::string compName = "0";
  std::string onePhone = "0";
};

// Gives a new address record (in insert state) the defaults of `defaults`.
void FillNewAddress(TDataSet& record, const NewRecordValues& defaults);

// Set by the data module's events, read and cleared by the automatic copy.
struct TableChangeFlags {
  bool addresses = false;
  bool countries = false;
  bool categories = false;
  bool titles = false;
  bool requests = false;
  bool labelFormats = false;
  bool envelopeFormats = false;
};

// A custom field slot of the current data folder ([Alias<n>] Cust<i>,
// custtype<i>, custsize<i>).
struct CustomFieldDeclaration {
  bool inUse = false;
  int typeCode = 1;  // 1 text, 3 integer, 5 boolean, 6 decimal, 7 currency, 9 date, 10 time, 11 date and time
  int size = 10;     // characters of a text field
};

struct DatModHooks {
  // Program message N of the current language.
  std::function<QString(int)> GetMessageText;
  // [Log] data: whether data changes are logged.
  std::function<bool()> LogDataChanges;
  // Appends one activity-log line: date and time, then `text` and `subject`.
  std::function<void(const QString& text, const QString& subject)> AddLogLine;
  // Read at each new address record; the default country is message 12
  // when the settings name none.
  std::function<NewRecordValues()> NewRecordDefaults;
  // The category filter menu lists the category table: rebuild it.
  std::function<void()> RebuildCategoryMenu;
  // Tells the user of something the data module put right (a warning box).
  std::function<void(const QString& text)> Warn;
};

class TDatMod {
 public:
  explicit TDatMod(DatModHooks hooks, TVdbSession& session = TVdbSession::Default());
  ~TDatMod();
  TDatMod(const TDatMod&) = delete;
  TDatMod& operator=(const TDatMod&) = delete;

  // Points the program's tables at `programFolder`, reconnects the database
  // to `dataFolder` and opens the three lookup tables. The main query stays
  // closed until the next RebuildQuery.
  void ConnectDataFolder(const QString& dataFolder, const QString& programFolder);
  // Closes the lookup tables and names those of language letter `letter`.
  void PointLookupTables(QChar letter);
  // Rewrites and reopens the main query for `view`, then, outside edit mode
  // and unless sorted by creation date, places the cursor on the first
  // record whose sort column begins with a digit or a letter (searched from
  // "0" up to "Z" ascending, from "Z" down descending).
  void RebuildQuery(const MainViewState& view);
  // Clears the mark of every address of the table, whatever the view, and
  // rebuilds the main query.
  void ClearAllMarks(const MainViewState& view);
  // Closes the main query and gives it the field objects Cust1 to Cust4 of
  // the slots declared in use, after the other fields.
  void ReloadCustomFields(const std::array<CustomFieldDeclaration, 4>& declarations);
  // The text of `field` in every row of `table`, first to last, as a menu
  // lists a lookup table. A closed table is opened for the read and closed
  // again after it.
  static QStringList ColumnValues(TVdbTable& table, const char* field);
  // The table object carrying `tag` (1 to 10, as the maintenance commands
  // number them), or nullptr.
  TVdbTable* TableByTag(int tag);
  // One line of the engine's repair messages.
  void AppendRepairLog(const QString& line) { RepairReport.append(line); }

  DatModHooks Hooks;
  // While set, posted addresses wait for the caller's one flush at the end of
  // its run of posts instead of being flushed one by one.
  bool DeferAddressFlush = false;
  // The display state the display fields follow (names first, listing mode).
  DisplayState Display;
  TableChangeFlags ChangeFlags;
  // Every verify, repair and engine repair message of the run, oldest first;
  // never cleared while the program runs.
  QStringList RepairReport;

  TVdbDatabase Database;
  TVdbTable AddressTable;
  TVdbQuery Query;
  TVdbTable CategoryTable;
  TVdbTable CountryTable;
  TVdbTable TitleTable;
  TVdbTable RequestTable;
  TVdbTable LabsTable;
  TVdbTable EnvTable;
  TVdbTable PrintTable;
  TVdbTable Tips;
  TVdbTable CopyTable;
  TVdbQuery ChangeQuery;

  TDataSource AddressSource;
  TDataSource CategorySource;
  TDataSource CountrySource;
  TDataSource TitleSource;
  TDataSource RequestSource;
  TDataSource LabsSource;
  TDataSource EnvSource;
  TDataSource TipsSource;

 private:
  // The events that log a table's changes and raise its change flag.
  struct TableRules {
    int tableWord;   // message naming the table in insert and edit lines
    int deleteWord;  // ... in delete lines
    const char* subjectField;
    bool TableChangeFlags::*flag;
    bool flagBeforeDelete;
    std::function<void()> afterPost;  // after the flag and the log line
    std::function<void()> afterDelete;
  };
  void WatchTable(TDataSet& table, const TableRules& rules);
  void WatchLabelFormats();
  void SetUpQuery();
  void FillNewAddress();
  void Log(const QString& text, const TDataSet& table, const char* subjectField);
  QString Message(int number) const;
  void EnsureCurrentVersion(TVdbTable& table);
  void PlaceOnFirstListed(const MainViewState& view);

  QString pendingAction_;  // log words of the insert or edit in progress, one for all tables
  DisplayFieldCalculator queryDisplay_;
  DisplayFieldCalculator tableDisplay_;
  bool labelInserting_ = false;
};

}  // namespace vesk
