#pragma once
// The data set: a cursor over the records of a source (a table, a query
// result) with a current record, an edit buffer, fields, calculated fields,
// events and data-source notifications. TDataSet drives the states and the
// events; a concrete data set supplies the records through the protected
// hooks below.
//
// States:
//
//   dsInactive ──Open──▶ dsBrowse ──Edit──▶ dsEdit ──Post, Cancel, Delete──▶ dsBrowse
//              dsBrowse ──Insert, Append──▶ dsInsert ──Post, Cancel, Delete──▶ dsBrowse
//   any state ──Close──▶ dsInactive
//
//   1. Open fetches the first record and enters dsBrowse.
//   2. Edit enters dsEdit (on an empty data set it starts an insert, 3).
//   3. Insert and Append enter dsInsert with an empty record; OnNewRecord fills defaults.
//   4. Post stores the edit buffer, Cancel drops it; both return to dsBrowse.
//      A failed Post stays in dsEdit or dsInsert with the edit buffer intact.
//   5. Moving (First, Next, Locate, GotoBookmark, SetRecNo, Refresh) and
//      Insert from dsEdit or dsInsert first post the pending change when a
//      field was modified, and cancel it otherwise.
//   6. Close works from any state; a pending edit is dropped without events.
//   7. dsCalcFields is entered only while OnCalcFields runs and returns to
//      the state it came from; calculated fields may be written only then.
//
// Buffers: the concrete data set keeps two record buffers.
//   current  the record under the cursor, filled by GetRecord, InternalSetRecNo,
//            InternalGotoBookmark and InternalPost; read in dsBrowse.
//   edit     the record being edited, filled by InternalEdit (a copy of the
//            current record) or InternalInitRecord (an empty record); read and
//            written in dsEdit and dsInsert. Fetches never touch it.
//   TDataSet keeps a third one, the calculated fields' values, recomputed
//   after every fetch, after Edit, Insert, Post and Cancel, and after each
//   field change while editing.
//
// Errors: misuse raises EDatabaseError; errors of a hook (EVdbEngineError)
// pass through unchanged and leave the state as it was before the call (a
// failed Post keeps dsEdit or dsInsert and the edit buffer).
//
// Not thread-safe: a data set and its sources belong to one thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/components/DatabaseError.h"
#include "engine/components/Field.h"
#include "engine/core/LocateOptions.h"

namespace vesk {

class TDataSource;

enum TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert, dsCalcFields };

// What a data set tells its data sources.
enum class TDataEvent {
  FieldChange,     // one field of the active record changed
  RecordChange,    // the active record was re-read (Edit)
  DataSetChange,   // anything may have changed: open, insert, post, cancel, delete, refresh, locate
  DataSetScroll,   // the cursor moved by some records
  UpdateState,     // the state changed
  UpdateRecord,    // before a post: controls write their pending text into the fields
};

enum class TGetMode { Next, Prior, Current };
enum class TGetResult { Ok, Bof, Eof };
enum class TRecordBuffer { Current, Edit };
// What OnPostError and OnDeleteError decide: raise the error, or run the operation again.
enum class TDataAction { Fail, Retry };

// An opaque position of a record, valid while the record exists.
using TBookmark = std::vector<uint8_t>;

class TDataSet {
 public:
  using Event = std::function<void(TDataSet&)>;
  using ErrorEvent = std::function<TDataAction(TDataSet&, const std::exception&)>;

  TDataSet() = default;
  TDataSet(const TDataSet&) = delete;
  TDataSet& operator=(const TDataSet&) = delete;
  // A concrete data set must Close() in its own destructor: hooks cannot be
  // called from here. Data sources still attached are detached.
  virtual ~TDataSet();

  TDataSetState State() const { return state_; }
  bool Active() const { return state_ != dsInactive; }
  void SetActive(bool active) { active ? Open() : Close(); }
  void Open();
  void Close();

  // Navigation. At the first record after First, or after Prior found none,
  // Bof is true; Eof likewise at the end. An empty data set has both.
  void First();
  void Last();
  void Next() { MoveBy(1); }
  void Prior() { MoveBy(-1); }
  // Returns the number of records actually moved (negative backwards).
  int MoveBy(int distance);
  bool Bof() const { return bof_; }
  bool Eof() const { return eof_; }
  // True for a closed data set too.
  bool IsEmpty() const;
  // 1-based position of the current record; 0 when there is none and while inserting.
  int RecNo() const;
  // Moves to the record numbered `recNo`; numbers outside 1..RecordCount are ignored.
  void SetRecNo(int recNo);
  int RecordCount() const;

  // Editing.
  void Insert() { BeginInsert(false); }
  void Append() { BeginInsert(true); }
  // On an empty data set Edit starts an insert.
  void Edit();
  void Post();
  void Cancel();
  // Deletes the current record (cancels an insert); raises on an empty data set.
  void Delete();
  void Refresh();
  // Asks the data sources to write pending control text into the fields.
  void UpdateRecord();
  // True once a field was written since Edit or Insert (OnNewRecord's writes do not count).
  bool Modified() const { return modified_; }

  // Fields. Fields added while inactive persist across Open and Close; when
  // no data field was added, Open creates one per field definition (before
  // the calculated ones) and Close destroys them again.
  const TFieldDefs& FieldDefs() const { return fieldDefs_; }
  TField& AddField(const std::string& name, TFieldType dataType, int size = 0,
                   TFieldKind kind = TFieldKind::Data);
  // Destroys a field added with AddField; requires a closed data set.
  void RemoveField(TField& field);
  size_t FieldCount() const { return fields_.size(); }
  TField& FieldAt(size_t index) const { return *fields_[index]; }
  [[nodiscard]] TField* FindField(const std::string& name) const;
  TField& FieldByName(const std::string& name) const;  // raises "Field 'X' not found"
  // Fields named in "A;B;C" (blanks around names ignored).
  std::vector<TField*> GetFieldList(const std::string& names) const;

  // Bookmarks: empty when there is no current record.
  TBookmark GetBookmark() const;
  void GotoBookmark(const TBookmark& bookmark);
  bool BookmarkValid(const TBookmark& bookmark) const;

  // Moves to the first record whose fields `fieldNames` ("A;B") equal `values`
  // (one per field). A null value or an empty string matches null. Returns
  // false and stays on the current record when none matches.
  bool Locate(const std::string& fieldNames, const std::vector<FieldValue>& values, const LocateOptions& options = {});

  // Values of `fields` for `count` records from record number `firstRecNo`,
  // as a list grid asks for its visible rows. Calculated fields are computed
  // for each row; the record being edited shows its edited values. No event
  // is fired and the current record is kept. Stops early at the end.
  std::vector<std::vector<FieldValue>> ReadRows(int firstRecNo, int count, const std::vector<TField*>& fields);

  // While disabled (counted), data sources hear nothing; the last
  // EnableControls sends one DataSetChange (and UpdateState if the state moved).
  void DisableControls();
  void EnableControls();
  bool ControlsDisabled() const { return disableCount_ > 0; }

  Event BeforeOpen, AfterOpen, BeforeClose, AfterClose;
  Event BeforeInsert, AfterInsert, OnNewRecord;
  Event BeforeEdit, AfterEdit, BeforePost, AfterPost, BeforeCancel, AfterCancel;
  Event BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
  Event OnCalcFields;
  ErrorEvent OnPostError, OnDeleteError;

 protected:
  // ---- Hooks of the concrete data set. Unless said otherwise a hook may
  // raise its own error (EVdbEngineError); TDataSet then leaves its state as
  // it was before the operation.

  // Opens the source and fills FieldDefsForUpdate(). The cursor may be
  // anywhere; TDataSet calls InternalFirst next.
  virtual void InternalOpen() = 0;
  // Closes the source; must not raise. Any edit was already dropped by InternalCancel.
  virtual void InternalClose() = 0;
  // Places the cursor before the first record (InternalFirst) or after the
  // last one (InternalLast); the current buffer is then undefined.
  virtual void InternalFirst() = 0;
  virtual void InternalLast() = 0;
  // Moves to the next or prior record, or re-reads the current one, and fills
  // the current buffer. When there is no such record: returns Eof (Next) or
  // Bof (Prior), or either (Current), and leaves the cursor where it was.
  [[nodiscard]] virtual TGetResult GetRecord(TGetMode mode) = 0;
  // Fills the edit buffer with an empty record and the fields' defaults.
  // `append` tells Append from Insert. The cursor does not move.
  virtual void InternalInitRecord(bool append) = 0;
  // Re-reads the current record (locking it where the source locks) and
  // copies it into the edit buffer.
  virtual void InternalEdit() = 0;
  // Stores the edit buffer: a new record when `inserting`, else the record
  // the edit began on. On return the cursor is on the stored record and the
  // current buffer holds it as stored. On failure the edit buffer and the
  // cursor are unchanged (the user corrects or cancels).
  virtual void InternalPost(bool inserting) = 0;
  // Drops the edit buffer and releases what InternalEdit took; must not raise.
  virtual void InternalCancel() = 0;
  // Deletes the current record; in dsEdit it also drops the edit as
  // InternalCancel does. Afterwards the cursor is on the following record,
  // or after the last one when the deleted record was the last.
  virtual void InternalDelete() = 0;
  // Re-reads the source; the cursor stays on the current record while it exists.
  virtual void InternalRefresh() = 0;
  // 1-based number of the record under the cursor, 0 when there is none.
  [[nodiscard]] virtual int GetRecNo() const = 0;
  // Moves to the record numbered `recNo` and fills the current buffer;
  // false (cursor unchanged) when there is no such record.
  [[nodiscard]] virtual bool InternalSetRecNo(int recNo) = 0;
  [[nodiscard]] virtual int GetRecordCount() const = 0;
  // The bookmark of the record in the current buffer.
  [[nodiscard]] virtual TBookmark GetBookmarkData() const = 0;
  // Moves to the bookmarked record and fills the current buffer; false
  // (cursor unchanged) when it no longer exists.
  [[nodiscard]] virtual bool InternalGotoBookmark(const TBookmark& bookmark) = 0;
  [[nodiscard]] virtual bool InternalBookmarkValid(const TBookmark& bookmark) const = 0;
  // Reads or writes field number `fieldNo` (1-based) of a buffer; values
  // written are already in the field type's native alternative.
  [[nodiscard]] virtual FieldValue GetFieldData(int fieldNo, TRecordBuffer buffer) const = 0;
  virtual void SetFieldData(int fieldNo, const FieldValue& value) = 0;  // the edit buffer

  // Finds the first record matching Locate's condition, moves there and
  // fills the current buffer; false leaves cursor and buffer as they were.
  // `values` are already converted to the fields' types (text for text
  // fields). The default scans from the first record; a source with indexes
  // overrides it and falls back to LocateByScan.
  [[nodiscard]] virtual bool InternalLocate(const std::vector<TField*>& fields, const std::vector<FieldValue>& values,
                                            const LocateOptions& options);
  [[nodiscard]] bool LocateByScan(const std::vector<TField*>& fields, const std::vector<FieldValue>& values,
                                  const LocateOptions& options);
  // Whether the record in the current buffer matches Locate's condition.
  [[nodiscard]] bool RecordMatches(const std::vector<TField*>& fields, const std::vector<FieldValue>& values,
                                   const LocateOptions& options) const;

  // False makes Insert, Edit and Delete raise "Cannot modify a read-only dataset".
  [[nodiscard]] virtual bool CanModify() const { return true; }
  // Before InternalPost: the default raises "Field 'X' must have a value" for
  // the first required data field that is null. A source that checks
  // required values itself may override it with an empty body.
  virtual void CheckRequiredFields() const;

  // InternalOpen fills these.
  TFieldDefs& FieldDefsForUpdate() { return fieldDefs_; }

  // Runs a move of the concrete data set's own (a key search) the way the
  // framework's moves run: a pending edit is settled first, the scroll events
  // fire and the data sources hear of it. `move` positions the cursor, fills
  // the current buffer and returns true, or returns false having changed nothing.
  bool PositionBy(const std::function<bool()>& move);

 private:
  friend class TField;
  friend class TDataSource;

  FieldValue ReadField(const TField& field) const;
  void WriteField(TField& field, const FieldValue& value);

  void CheckActive() const;
  void CheckInactive() const;
  void CheckCanModify() const;
  void CheckBrowseMode();
  void PostRecord();  // Post after the controls wrote their pending text
  void BeginInsert(bool append);
  void BindFields();
  void UnbindFields();
  void SetState(TDataSetState state);
  void CalculateFields();
  // After InternalPost, InternalDelete, InternalCancel and InternalRefresh:
  // fetches the record under the cursor, else the following, else the prior one.
  void Resync();
  // After a hook put a record into the current buffer.
  void ArrivedOnRecord();
  void Fire(const Event& event) {
    if (event) event(*this);
  }
  void Notify(TDataEvent event, TField* field = nullptr, int distance = 0);

  TDataSetState state_ = dsInactive;
  TRecordBuffer dataBuffer_ = TRecordBuffer::Current;  // the buffer fields read
  bool hasRecord_ = false;  // the current buffer holds a record
  bool bof_ = true;
  bool eof_ = true;
  bool modified_ = false;
  TFieldDefs fieldDefs_;
  std::vector<std::unique_ptr<TField>> fields_;
  size_t defaultFieldCount_ = 0;  // data fields created by Open, first in fields_
  std::vector<FieldValue> calcValues_;
  std::vector<TDataSource*> dataSources_;
  int disableCount_ = 0;
  bool eventSuppressed_ = false;
  TDataSetState stateAtDisable_ = dsInactive;
};

}  // namespace vesk
