#pragma once
// Field values as text: the constants of definitions (defaults, minimum and
// maximum texts), the cells of the vdb tool, and the range checks they share
// with conversions.

#include <cstdint>
#include <string>

#include "engine/files/FieldTypes.h"

namespace vesk {

// Constants as text: the forms accepted in defaults, minimum and maximum texts
// and by the vdb cells (dates yyyy-mm-dd, times hh:mm:ss[.zzz], timestamps
// "yyyy-mm-dd hh:mm:ss[.zzz]", booleans true/false, numbers with '.').
// ParseConstant returns false when `text` is not a valid constant of the type.
bool ParseConstant(const FieldDefinition& field, const std::string& text, FieldValue& out);
// Whether `text` may stand in a definition: a constant of the field's type, or
// (`asDefault`) CURRENT_DATE for dates, CURRENT_TIME for times, any of the
// three for timestamps.
bool IsValidConstantText(const FieldDefinition& field, const std::string& text, bool asDefault);
std::string FormatValue(const FieldValue& value);

// Whether `text` is one of the CURRENT_ keywords the field's type takes as a default.
bool IsCurrentKeyword(const FieldDefinition& field, const std::string& text);
// The value of such a keyword now, in the field's type.
FieldValue CurrentKeywordValue(const FieldDefinition& field, const std::string& text);
// The values an integer field holds; false for the other types.
bool IntegerFieldRange(const FieldDefinition& field, int64_t& low, int64_t& high);

}  // namespace vesk
