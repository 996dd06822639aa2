/*
 * Changes a table's structure from a RestructureRequest, either in place or by copying the records
 * into a new table. RestructureTable checks the request into a TableDefinition, holds the table
 * exclusively, and has Restructure compare the new definition with the current one. When only
 * secondary indexes and header values differ, ChangeInPlace drops and adds indexes inside a
 * journalled swap. Any other difference, or a new unique index that meets duplicate keys, sends
 * the records through Copy into a temporary table, which a TableSwap then puts in place. The
 * data-loss handler is told of every record that cannot be carried whole and may stop the
 * operation.
 */
#include "engine/core/TableRestructure.h"

#include <filesystem>

#include "engine/core/DataCursor.h"
#include "engine/core/DataDirectory.h"
#include "engine/core/DataSession.h"
#include "engine/core/DataTable.h"
#include "engine/core/TableCopy.h"
#include "engine/core/TableSwap.h"
#include "engine/core/TextUtil.h"
#include "engine/files/Collation.h"
#include "engine/files/EngineError.h"
#include "engine/files/RecordCodec.h"
#include "engine/files/TableSettings.h"
#include "engine/files/ValueText.h"

namespace vesk {
namespace {

constexpr size_t kMaxPasswordLength = 15;

// Thrown when the data-loss handler asks to stop.
struct RestructureStopped {};

// Index names compare without case and every other property must match exactly, so changing only
// the compression, for example, makes one dropped and one added index.
bool SameIndex(const IndexDefinition& a, const IndexDefinition& b) {
  return EqualsNoCase(a.name, b.name) && a.fieldNumbers == b.fieldNumbers && a.fieldDescending == b.fieldDescending &&
         a.unique == b.unique && a.caseInsensitive == b.caseInsensitive && a.descending == b.descending &&
         a.compression == b.compression;
}

// Field names compare with case, unlike index names, and any difference here makes Prepare choose
// a full copy.
bool SameField(const FieldDefinition& a, const FieldDefinition& b) {
  return a.name == b.name && a.type == b.type && a.subtype == b.subtype && a.size == b.size &&
         a.decimals == b.decimals && a.required == b.required && a.charCase == b.charCase &&
         a.minValue == b.minValue && a.maxValue == b.maxValue && a.defaultValue == b.defaultValue &&
         a.description == b.description;
}

// The new table's definition, checked as table creation checks it.
TableDefinition CheckedDefinition(const RestructureRequest& request, const std::string& name) {
  // The password is trimmed before its length is checked, so " abc " counts as 3 characters; an
  // empty password is refused, and so is one longer than kMaxPasswordLength.
  if (request.encrypted) {
    const std::string password = Trim(request.password);
    if (password.empty() || password.size() > kMaxPasswordLength) ThrowTableError(VDB_INVALIDPASSWORD, name);
  }
  // Language 0 skips the support check.
  if (request.languageId != 0 && !IsSupportedLanguage(request.languageId, request.sortId)) {
    ThrowTableError(VDB_CANNOTLOADLDDRV, name);
  }
  // A lastAutoInc of -1 keeps the table's counter (see Counter); anything below -1 or above
  // INT32_MAX is refused.
  if (request.fields.size() > kMaxFields || request.lastAutoInc < -1 || request.lastAutoInc > INT32_MAX) {
    ThrowTableError(VDB_FLDLIMIT, name);
  }
  // The 0xFFFF upper bound keeps the uint16_t cast below lossless.
  if (request.blobBlockSize < kMinBlobBlockSize || request.blobBlockSize > 0xFFFF) ThrowTableError(VDB_BLOBLIMIT, name);
  TableDefinition definition;
  DataFileParams& data = definition.data;
  CopyTableSettings(request, data);
  data.password = Trim(request.password);
  data.blobBlockSize = static_cast<uint16_t>(request.blobBlockSize);
  for (size_t i = 0; i < request.fields.size(); ++i) {
    data.fields.push_back(request.fields[i].definition);
    // Fields are renumbered by position from 1; sourceFieldNo keeps the link to the old field.
    data.fields.back().number = static_cast<uint16_t>(i + 1);
  }
  LayoutFields(data, name);
  definition.primary = request.primary;
  definition.secondaries = request.secondaries;
  if (definition.primary) PrepareIndexDefinition(*definition.primary, true, data.fields, name);
  if (definition.secondaries.size() > static_cast<size_t>(kMaxSecondaryIndexes)) ThrowTableError(VDB_INDEXLIMIT, name);
  for (size_t i = 0; i < definition.secondaries.size(); ++i) {
    PrepareIndexDefinition(definition.secondaries[i], false, data.fields, name);
    // Each secondary name is compared, ignoring case, with the ones before it, so the second of a
    // duplicate pair is the one reported.
    for (size_t j = 0; j < i; ++j) {
      if (EqualsNoCase(definition.secondaries[j].name, definition.secondaries[i].name)) {
        ThrowIndexError(VDB_INDEXEXISTS, name, definition.secondaries[i].name);
      }
    }
  }
  return definition;
}

class Restructure {
 public:
  Restructure(const RestructureRequest& request, TableDefinition definition, const MaintenanceEvents& events,
              const DataLostHandler& onDataLost)
      : request_(request), definition_(std::move(definition)), events_(events), onDataLost_(onDataLost) {}

  // Checks the request against the open table and fills in what it keeps.
  void Prepare(TDataTable& source) {
    // A sourceFieldNo of 0 marks a new field; numbers above the old field count are refused before
    // anything else in the request is used.
    const auto& oldFields = source.Fields();
    for (const RestructureField& field : request_.fields) {
      if (field.sourceFieldNo > oldFields.size()) {
        ThrowFieldError(VDB_INVALIDFLDTYPE, source.Name(), field.definition.name);
      }
    }
    const TableDefinition old = DefinitionOf(source);
    textParameters_ = TextParametersOf(source);
    // An explicit list is taken as given. Otherwise each carried text-indexed field moves to its
    // new position and dropped ones fall away; for example, old field 3 placed first becomes 1.
    if (request_.textIndexFields) {
      definition_.textIndexFields = *request_.textIndexFields;
    } else {
      // The text-indexed fields follow their fields to their new numbers.
      for (uint16_t oldNumber : old.textIndexFields) {
        for (size_t i = 0; i < request_.fields.size(); ++i) {
          if (request_.fields[i].sourceFieldNo == oldNumber) definition_.textIndexFields.push_back(uint16_t(i + 1));
        }
      }
    }
    if (request_.textParameters) textParameters_ = EncodeTextIndexParameters(*request_.textParameters);

    const DataFileParams& kept = old.data;
    // A change to encryption, blob block size, locale, field count, primary index, text index or
    // text parameters forces a full copy; only secondaries and header values can change in place.
    fullCopy_ = request_.encrypted != kept.encrypted || request_.blobBlockSize != kept.blobBlockSize ||
                request_.languageId != kept.languageId || request_.sortId != kept.sortId ||
                request_.fields.size() != oldFields.size() || definition_.primary.has_value() != old.primary.has_value() ||
                (old.primary && !SameIndex(*old.primary, *definition_.primary)) ||
                definition_.textIndexFields != old.textIndexFields || textParameters_ != TextParametersOf(source);
    // With an equal field count, a field that moved or differs in any SameField property still
    // forces the copy; for example, swapping fields 1 and 2 puts sourceFieldNo 2 at position 1.
    for (size_t i = 0; i < request_.fields.size() && !fullCopy_; ++i) {
      fullCopy_ = request_.fields[i].sourceFieldNo != i + 1 || !SameField(request_.fields[i].definition, oldFields[i]);
    }
    oldSecondaries_ = old.secondaries;
  }

  bool FullCopy() const { return fullCopy_; }

  // Index and header changes on the table itself; false when a new unique
  // index meets duplicate keys and only a full copy can leave those records out.
  bool ChangeInPlace(TDataTable& table, TDataDirectory& directory, bool keepBackup) {
    // An index is added when no old index matches it under SameIndex and dropped when no new one
    // matches, so a modified index is dropped and then added again.
    std::vector<const IndexDefinition*> added;
    std::vector<std::string> dropped;
    for (const IndexDefinition& index : definition_.secondaries) {
      bool kept = false;
      for (const IndexDefinition& old : oldSecondaries_) kept = kept || SameIndex(old, index);
      if (!kept) added.push_back(&index);
    }
    for (const IndexDefinition& old : oldSecondaries_) {
      bool kept = false;
      for (const IndexDefinition& index : definition_.secondaries) kept = kept || SameIndex(old, index);
      if (!kept) dropped.push_back(old.name);
    }
    if (!added.empty() || !dropped.empty()) {
      // Buffers are flushed so the index file on disk is current before it is copied.
      table.FlushBuffers();
      // The .IBK copy is made only when a backup is wanted and the table is on disk;
      // overwrite_existing replaces an earlier one.
      if (keepBackup && !directory.InMemory()) {
        std::error_code error;
        std::filesystem::copy_file(directory.FilePath(table.Name(), ".IDX"), directory.FilePath(table.Name(), ".IBK"),
                                   std::filesystem::copy_options::overwrite_existing, error);
        if (error) ThrowOsError(error.value(), table.Name());
      }
      bool complete = true;
      // Drops run first, then adds. Adding stops at the first VDB_KEYVIOL with complete false,
      // while any other error propagates out of the change.
      const auto change = [&] {
        for (const std::string& name : dropped) table.DeleteIndex(name);
        ProgressPacer pacer(events_, directory.Session().Settings().progressSteps, "Restructuring indexes");
        for (size_t i = 0; i < added.size() && complete; ++i) {
          pacer.Advance(i, added.size());
          try {
            (void)table.AddSecondaryIndex(*added[i]);
          } catch (const EVdbEngineError& error) {
            if (error.ErrorCode() != VDB_KEYVIOL) throw;
            complete = false;
          }
        }
        if (complete) pacer.Finish();
        table.FlushBuffers();
      };
      // An in-memory directory has no files to journal, so the change runs directly.
      if (directory.InMemory()) {
        change();
      } else {
        // The trees change in place: a copy of the index file as it was is
        // what the next open puts back when this is interrupted.
        TemporaryTable old(directory.shared_from_this(), table.Name());
        std::error_code error;
        std::filesystem::copy_file(directory.FilePath(table.Name(), ".IDX"), directory.FilePath(old.Name(), ".IDX"),
                                   error);
        if (error) ThrowOsError(error.value(), table.Name());
        TableSwap swap(directory);
        swap.Rewrite(table.Name(), old);
        swap.Commit(change);
      }
      // Returning false skips the header update; the caller then builds a full copy from the table
      // as it now stands.
      if (!complete) return false;
    }
    const DataHeader& header = table.Data().Header();
    // Counter keeps or replaces the record-ID counter as lastAutoInc asks.
    table.Data().UpdateHeader(request_.description, Counter(header.lastRecordId), request_.userMajorVersion,
                              request_.userMinorVersion);
    table.FlushBuffers();
    return true;
  }

  // Fills the new table from the old; false when the handler stopped it.
  bool Copy(TDataTable& source, TDataDirectory& directory, const std::string& name) {
    CreateTableWith(directory, name, definition_, textParameters_);
    // The password just given opens the new table, now and afterwards, as a
    // password the user typed at an open would.
    if (definition_.data.encrypted) directory.Session().AddPassword(definition_.data.password);
    auto target = directory.OpenTable(name, true, false);
    const auto& oldFields = source.Fields();
    const auto& newFields = target->Fields();
    // `carried` marks each old field that some new field takes its value from.
    std::vector<bool> carried(oldFields.size(), false);
    for (const RestructureField& field : request_.fields) {
      if (field.sourceFieldNo > 0) carried[field.sourceFieldNo - 1] = true;
    }
    const TableLocale locale = target->Locale();
    std::vector<uint8_t> out;
    ProgressPacer pacer(events_, directory.Session().Settings().progressSteps, "Restructuring table");
    try {
      ForEachRecord(source, source.HasPrimaryIndex() ? kPrimarySlot : kPhysicalOrder, pacer,
                    [&](uint32_t, std::vector<uint8_t>& record) {
                      for (size_t i = 0; i < oldFields.size(); ++i) {
                        // A non-null value in an uncarried field is lost. For FieldDeletion, Lost
                        // returns true, so the record goes on without the value unless the handler
                        // stops.
                        if (carried[i] || FieldIsNull(oldFields[i], record.data())) continue;
                        // The record stays without the value.
                        if (!Lost(DataLossCause::FieldDeletion, oldFields[i].name)) return;
                      }
                      // The output record starts zeroed and keeps the source record's ID.
                      out.assign(target->Data().RecordSize(), 0);
                      SetSlotRecordId(out.data(), SlotRecordId(record.data()));
                      std::vector<BlobChange> blobs;
                      for (size_t i = 0; i < newFields.size(); ++i) {
                        const uint16_t from = request_.fields[i].sourceFieldNo;
                        // New fields with no source, and auto-increment fields, are not filled
                        // from the old record.
                        if (from == 0 || newFields[i].IsAutoInc()) continue;
                        try {
                          ConvertField(source, oldFields[from - 1], record, newFields[i], i, out, blobs, locale, name);
                        } catch (const EVdbEngineError&) {
                          // A failed conversion drops the whole record, whatever Lost returns.
                          Lost(DataLossCause::FieldConversion, newFields[i].name);
                          return;
                        }
                      }
                      try {
                        (void)target->AppendRecord(out, blobs, true);
                      } catch (const EVdbEngineError& error) {
                        // A failed append drops the record. The error code picks the cause
                        // reported: a key violation names the index, a validity failure names the
                        // field.
                        const uint16_t code = error.ErrorCode();
                        if (code == VDB_KEYVIOL) {
                          Lost(DataLossCause::KeyViolation, error.Context().indexName);
                        } else if (code == VDB_MINVALERR || code == VDB_MAXVALERR || code == VDB_REQDERR) {
                          Lost(DataLossCause::ValidityCheckFail, error.Context().fieldName);
                        } else {
                          Lost(DataLossCause::Unknown, error.Context().fieldName);
                        }
                      }
                    });
    } catch (const RestructureStopped&) {
      return false;
    }
    // The counter comes from the source header, so kept IDs are not reissued unless lastAutoInc
    // sets another value.
    const DataHeader& header = source.Data().Header();
    target->Data().UpdateHeader(request_.description, Counter(header.lastRecordId), request_.userMajorVersion,
                                request_.userMinorVersion);
    target->FlushBuffers();
    return true;
  }

 private:
  // For example, lastAutoInc 500 sets the counter to 500, whatever the table held.
  int32_t Counter(int32_t current) const {
    return request_.lastAutoInc == -1 ? current : static_cast<int32_t>(request_.lastAutoInc);
  }

  // Tells the handler; true when the record goes on. Stopping unwinds the copy.
  bool Lost(DataLossCause cause, const std::string& context) {
    // Once the handler sets stopAsking_, later losses go unreported and records continue or drop
    // by cause alone.
    if (onDataLost_ && !stopAsking_) {
      bool go = true;
      onDataLost_(cause, context, go, stopAsking_);
      if (!go) throw RestructureStopped{};
    }
    // Only a deleted field lets the record continue; for every other cause the callers drop it by
    // returning.
    return cause == DataLossCause::FieldDeletion;
  }

  static void ConvertField(TDataTable& source, const FieldDefinition& from, std::vector<uint8_t>& record,
                           const FieldDefinition& to, size_t toIndex, std::vector<uint8_t>& out,
                           std::vector<BlobChange>& blobs, const TableLocale& locale, const std::string& table) {
    // Blob to blob moves the bytes unchanged, while blob to any other type stores the bytes as
    // text through PutFieldValue. An empty blob leaves the new field null either way.
    if (from.IsBlob()) {
      std::vector<uint8_t> value = source.ReadBlob(from, record.data());
      if (to.IsBlob()) {
        if (!value.empty()) blobs.push_back({toIndex, std::move(value)});
      } else if (!value.empty()) {
        PutFieldValue(to, out.data(), std::string(value.begin(), value.end()), locale, table);
      }
      return;
    }
    // A null source leaves the new field null; a non-blob value going into a blob is stored as its
    // formatted text.
    const FieldValue value = GetFieldValue(from, record.data());
    if (IsNull(value)) return;
    if (to.IsBlob()) {
      const std::string text = FormatValue(value);
      blobs.push_back({toIndex, std::vector<uint8_t>(text.begin(), text.end())});
      return;
    }
    PutFieldValue(to, out.data(), value, locale, table);
  }

  // These references point at RestructureTable's arguments, which outlive the Restructure object.
  const RestructureRequest& request_;
  TableDefinition definition_;
  const MaintenanceEvents& events_;
  const DataLostHandler& onDataLost_;
  std::vector<uint8_t> textParameters_;
  std::vector<IndexDefinition> oldSecondaries_;
  bool fullCopy_ = false;
  bool stopAsking_ = false;
};

}  // namespace

bool RestructureTable(const std::shared_ptr<TDataDirectory>& directory, const std::string& table,
                      const RestructureRequest& request, const MaintenanceEvents& events,
                      const DataLostHandler& onDataLost) {
  const std::string name = BareTableName(table);
  Restructure restructure(request, CheckedDefinition(request, name), events, onDataLost);
  // An in-memory directory never keeps a backup.
  const bool keepBackup = !request.noBackup && !directory->InMemory();
  // Held until the new files are in place, so that no one opens it half replaced.
  auto source = directory->OpenTable(name, true, false);
  restructure.Prepare(*source);
  // The in-place route is tried only when no full copy is needed; a false return there falls
  // through to the copy.
  if (!restructure.FullCopy() && restructure.ChangeInPlace(*source, *directory, keepBackup)) return true;
  TemporaryTable temporary(directory, name);
  // When the handler stops the copy, false is returned before any swap, so the table keeps its
  // files.
  if (!restructure.Copy(*source, temporary.Directory(), temporary.Name())) return false;
  TableSwap swap(*directory);
  // With keepBackup, the swap keeps the old files as a backup instead of discarding them.
  swap.Replace(name, temporary, keepBackup);
  swap.Commit();
  return true;
}

}  // namespace vesk
