#pragma once
// The settings a table is made with, copied into its creation parameters
// from a structure that carries them under the same names: the header of
// a table (to copy it) or a restructure request.

#include "engine/files/DataFile.h"

namespace vesk {

template <typename Settings>
void CopyTableSettings(const Settings& from, DataFileParams& to) {
  to.languageId = from.languageId;
  to.sortId = from.sortId;
  to.userMajorVersion = from.userMajorVersion;
  to.userMinorVersion = from.userMinorVersion;
  to.encrypted = from.encrypted;
  to.description = from.description;
}

}  // namespace vesk
