#pragma once
// The rows the installation ships in the program's own tables and in the
// lookup tables of each language: field name and value as text, one list
// per row, in table order.

#include <string>
#include <utility>
#include <vector>

namespace vesk {

using TShippedRow = std::vector<std::pair<std::string, std::string>>;
using TShippedRows = std::vector<TShippedRow>;

// Common A4 label sheets (LabSets; sizes in millimetres).
[[nodiscard]] TShippedRows LabelFormatRows();
// Envelopes DL, C5, C6 and C4 (EnvSets; sizes in millimetres).
[[nodiscard]] TShippedRows EnvelopeFormatRows();
// How-to texts of the tips window, in French.
[[nodiscard]] TShippedRows TipRows();

// Lookup tables of the language with first letter `letter` (F, E, D or M);
// any other letter gets the English lists.
[[nodiscard]] TShippedRows CategoryRows(char letter);
[[nodiscard]] TShippedRows CountryRows(char letter);  // name and telephone calling code
[[nodiscard]] TShippedRows TitleRows(char letter);

}  // namespace vesk
