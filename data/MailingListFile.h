#pragma once
// The mailing-list files ("<name>.vml" in the data folder): one record a
// line, its number first, then a space and whatever the list keeps of it.

#include <QString>
#include <cstdint>
#include <vector>

namespace vesk {

// The record numbers of a mailing-list file: on each line, the digits before
// the first space. A line whose first word is not a number is skipped.
[[nodiscard]] std::vector<int64_t> MailingListRecords(const QString& fileText);

}  // namespace vesk
