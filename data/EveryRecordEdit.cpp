#include "data/EveryRecordEdit.h"

#include <exception>

#include "data/DatMod.h"

namespace vesk {

EveryRecordEditResult EditEveryRecord(TDatMod& data, MainViewState& view, const EveryRecordEditHooks& hooks,
                                      const std::function<void(TVdbQuery&)>& edit) {
  TVdbQuery& query = data.Query;
  const bool editMode = view.editMode;
  const bool autoEdit = data.AddressSource.AutoEdit();
  view.editMode = true;
  data.AddressSource.SetAutoEdit(true);
  hooks.SetDataChangeAttached(false);
  const bool relisted = query.Active() && !query.ResultIsLive();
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
  return result;
}

}  // namespace vesk
