/*
 * Reads the record numbers out of a mailing-list file's text, one per line.
 */
#include "data/MailingListFile.h"

#include <algorithm>

#include "app/TextFile.h"

namespace vesk {

std::vector<int64_t> MailingListRecords(const QString& fileText) {
  std::vector<int64_t> records;
  for (const QString& line : SplitLines(fileText)) {
    const QString word = line.section(u' ', 0, 0);
    // Requiring digits only rejects a sign such as "-5"; a number too long for int64 fails
    // toLongLong, and its line is skipped.
    const bool digitsOnly =
        !word.isEmpty() && std::all_of(word.begin(), word.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    bool ok = false;
    const int64_t record = digitsOnly ? word.toLongLong(&ok) : 0;
    if (ok) records.push_back(record);
  }
  return records;
}

}  // namespace vesk
