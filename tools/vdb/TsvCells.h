#pragma once
// Tab-separated text as the vdb shell exports and imports it: one record per
// line, one cell per field, and each cell the text of a value of the field's
// type. An exported file imports back to the same values.
//
// Cells: empty = null; dates yyyy-mm-dd; times hh:mm:ss[.zzz]; timestamps
// "yyyy-mm-dd hh:mm:ss[.zzz]"; booleans true/false; numbers with '.';
// bytes, varbytes and binary BLOBs in hexadecimal; strings and memos as is.
// Inside a line, backslash escapes keep tab (\t), CR (\r), LF (\n) and the
// backslash itself (\\) from ending a cell or a line.

#include <string>
#include <string_view>
#include <vector>

#include "engine/files/FieldTypes.h"

namespace vesk {

[[nodiscard]] std::string EscapeCell(std::string_view text);
// Throws std::runtime_error for a lone trailing backslash or an unknown escape.
[[nodiscard]] std::string UnescapeCell(std::string_view cell);

// Splits a line (without its LF; a CR left by CR LF line ends is dropped) at
// each tab. The views point into `line`; the cells are still escaped.
[[nodiscard]] std::vector<std::string_view> SplitTsvLine(std::string_view line);
// Escapes each cell and joins them with tabs (no line end).
[[nodiscard]] std::string JoinTsvLine(const std::vector<std::string>& cells);

// The cell text (unescaped) of a value of `field`'s type. BLOB fields take
// their content: text for memos, bytes for binary BLOBs. Throws
// std::runtime_error naming the field when the value does not fit the type.
[[nodiscard]] std::string FormatCell(const FieldValue& value, const FieldDefinition& field);
// The value of an (unescaped) cell for `field`. Integers of every width come
// back as int64_t within the type's range, floats and money as double, memo
// BLOBs as text and binary BLOBs as bytes. Throws std::runtime_error naming
// the field and the text when the cell is not a valid value of the type.
[[nodiscard]] FieldValue ParseCell(std::string_view text, const FieldDefinition& field);

}  // namespace vesk
