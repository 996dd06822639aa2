// The data module's record rules: log lines, change flags, the flush after a
// posted address, the defaults of a new address and the computed fields of
// the label formats.

#include "data/DatMod.h"

namespace vesk {

namespace {

// Action words of the log lines.
constexpr int kDeletedWord = 16;
constexpr int kInsertedWord = 17;
constexpr int kEditedWord = 18;

}  // namespace

QString TDatMod::Message(int number) const { return Hooks.GetMessageText ? Hooks.GetMessageText(number) : QString(); }

void TDatMod::Log(const QString& text, const TDataSet& table, const char* subjectField) {
  if (!Hooks.AddLogLine || (Hooks.LogDataChanges && !Hooks.LogDataChanges())) return;
  Hooks.AddLogLine(text, QString::fromStdString(table.FieldByName(subjectField).AsString()));
}

void TDatMod::WatchTable(TDataSet& table, const TableRules& rules) {
  table.BeforeInsert = [this, word = rules.tableWord](TDataSet&) {
    pendingAction_ = Message(kInsertedWord) + Message(word);
  };
  table.BeforeEdit = [this, word = rules.tableWord](TDataSet&) {
    pendingAction_ = Message(kEditedWord) + Message(word);
  };
  table.AfterPost = [this, rules](TDataSet& data) {
    ChangeFlags.*rules.flag = true;
    Log(pendingAction_, data, rules.subjectField);
    if (rules.afterPost) rules.afterPost();
  };
  // The deletion's line is written before the engine deletes, so it stays
  // even when the deletion then fails.
  table.BeforeDelete = [this, rules](TDataSet& data) {
    if (rules.flagBeforeDelete) ChangeFlags.*rules.flag = true;
    Log(Message(kDeletedWord) + Message(rules.deleteWord), data, rules.subjectField);
  };
  table.AfterDelete = [this, rules](TDataSet&) {
    ChangeFlags.*rules.flag = true;
    if (rules.afterDelete) rules.afterDelete();
  };
}

void FillNewAddress(TDataSet& record, const NewRecordValues& defaults) {
  record.FieldByName("Country").SetAsString(defaults.defaultCountry);
  record.FieldByName("BCountry").SetAsString(defaults.defaultCountry);
  record.FieldByName("OpCivil").SetAsBoolean(defaults.civil);
  record.FieldByName("OpState").SetAsBoolean(defaults.state);
  record.FieldByName("OpCountry").SetAsBoolean(defaults.country);
  record.FieldByName("AddressIsHome").SetAsString(defaults.addressIsHome);
  record.FieldByName("OpFirstLast").SetAsString(defaults.firstLast);
  record.FieldByName("OpCityZip").SetAsString(defaults.cityZip);
  record.FieldByName("OpCompName").SetAsString(defaults.compName);
  record.FieldByName("OpOnePhone").SetAsString(defaults.onePhone);
  // An unset mark matches neither "Marked = true" nor "Marked = false": a new
  // record would be missing from the unmarked-only display.
  record.FieldByName("Marked").SetAsBoolean(false);
}

void TDatMod::FillNewAddress() {
  vesk::FillNewAddress(Query, Hooks.NewRecordDefaults ? Hooks.NewRecordDefaults() : NewRecordValues{});
}

void TDatMod::WatchLabelFormats() {
  LabsTable.AddField("Width", ftInteger, 0, TFieldKind::Calculated);
  LabsTable.AddField("PerPage", ftInteger, 0, TFieldKind::Calculated);
  // A row being inserted shows no width or count until it is posted.
  LabsTable.BeforeInsert = [this](TDataSet&) { labelInserting_ = true; };
  LabsTable.BeforePost = [this](TDataSet&) { labelInserting_ = false; };
  LabsTable.OnPostError = [this](TDataSet& data, const std::exception&) {
    labelInserting_ = data.State() == dsInsert;
    return TDataAction::Fail;
  };
  LabsTable.AfterCancel = [this](TDataSet&) { labelInserting_ = false; };
  LabsTable.AfterClose = [this](TDataSet&) { labelInserting_ = false; };
  LabsTable.AfterPost = [this](TDataSet&) { ChangeFlags.labelFormats = true; };
  LabsTable.OnCalcFields = [this](TDataSet& data) {
    if (labelInserting_) return;
    const TField& colsField = data.FieldByName("Cols");
    const TField& rowsField = data.FieldByName("Rows");
    if (colsField.IsNull()) return;
    const int64_t cols = colsField.AsInteger();
    // A format without columns has no label width (and must not divide by zero).
    if (cols != 0)
      data.FieldByName("Width").SetAsInteger((data.FieldByName("Orientation").AsString() == "l" ? 297 : 210) / cols);
    if (!rowsField.IsNull()) data.FieldByName("PerPage").SetAsInteger(cols * rowsField.AsInteger());
  };
}

}  // namespace vesk
