#pragma once
// Helpers shared by the key builders of the index file.

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/files/FieldTypes.h"
#include "engine/files/RecordCodec.h"

namespace vesk {

// Bytes of a field's value in a key (without its null-flag byte).
[[nodiscard]] uint32_t IndexedFieldSize(const FieldDefinition& field);

// Upper-cases a key text in the table's locale (en_US rules for language 0).
[[nodiscard]] std::string KeyUpperCase(std::string_view text, const TableLocale& locale);

}  // namespace vesk
