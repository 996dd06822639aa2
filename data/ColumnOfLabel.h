#pragma once
// Field labels: the program messages 78 to 125 name the address columns in
// every field list (export, printing, requests); custom fields are listed
// under their display names. ColumnOfLabel turns a label back into its column.

#include <array>
#include <functional>

#include <QString>

namespace vesk {

struct FieldLabel {
  int message;
  const char* column;
};

// Messages 78 to 125 in number order with their columns; 83 and 84 both
// name Appointment.
extern const std::array<FieldLabel, 48> kFieldLabels;

// The column of the first message of kFieldLabels whose text equals `label`;
// else Cust1 to Cust4 for the first of `customNames` equal to it (names never
// given, empty, match nothing); else `label` itself.
[[nodiscard]] QString ColumnOfLabel(const QString& label, const std::function<QString(int)>& getMessageText,
                                    const std::array<QString, 4>& customNames);

}  // namespace vesk
