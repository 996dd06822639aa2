#pragma once
// Field values as the exchange files carry them, both ways: dates in the
// short form, booleans as "True" and "False", nothing for an empty value.

#include <QDate>
#include <QString>

#include "engine/components/Field.h"

namespace vesk {

[[nodiscard]] QString ExchangeText(const FieldValue& value);
[[nodiscard]] QDate ToQDate(Date date);
[[nodiscard]] Date FromQDate(const QDate& date);

}  // namespace vesk
