/*
 * Runs a change over the main query's records and then restores everything it switched. It saves
 * the current ZIndex, edit mode and auto-edit, opens editing and detaches the data-change handler.
 * Edit, flush and relocation each catch std::exception, and only the first message is kept as the
 * failure, so the later steps still run after an error.
 */
#include "data/EveryRecordEdit.h"

#include <exception>

#include "data/DatMod.h"

namespace vesk {

EveryRecordEditResult EditEveryRecord(TDatMod& data, MainViewState& view, const EveryRecordEditHooks& hooks,
                                      const std::function<void(TVdbQuery&)>& edit) {
  TVdbQuery& query = data.Query;
  // Zero means there is no record to return to; the relocation checks for a value above 0.
  const int64_t current = query.Active() && !query.IsEmpty() ? query.FieldByName("ZIndex").AsInteger() : 0;
  const bool editMode = view.editMode;
  const bool autoEdit = data.AddressSource.AutoEdit();
  view.editMode = true;
  data.AddressSource.SetAutoEdit(true);
  hooks.SetDataChangeAttached(false);
  const bool relisted = query.Active() && !query.ResultIsLive();
  // The query is rebuilt while edit mode is on, and again after edit mode is put back.
  if (relisted) hooks.RebuildQuery();
  EveryRecordEditResult result;
  result.hadView = query.Active();
  query.DisableControls();
  data.DeferAddressFlush = true;
  try {
    if (result.hadView) edit(query);
  } catch (const std::exception& error) {
    result.failure = QString::fromUtf8(error.what());
  }
  // Deferral ends before FlushBuffers so that the single flush can write the buffered address
  // changes.
  data.DeferAddressFlush = false;
  try {
    if (result.hadView) query.FlushBuffers();
  } catch (const std::exception& error) {
    if (result.failure.isEmpty()) result.failure = QString::fromUtf8(error.what());
  }
  view.editMode = editMode;
  data.AddressSource.SetAutoEdit(autoEdit);
  hooks.SetDataChangeAttached(true);
  query.EnableControls();
  if (relisted) hooks.RebuildQuery();
  try {
    if (current > 0 && query.Active()) (void)query.Locate("ZIndex", {FieldValue(current)});
  } catch (const std::exception& error) {
    if (result.failure.isEmpty()) result.failure = QString::fromUtf8(error.what());
  }
  return result;
}

}  // namespace vesk
