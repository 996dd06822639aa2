#pragma once
// The first lines that other address books write into their delimited
// exports (Google, Outlook, Thunderbird in English and German), recognised
// so that the import can skip the line and propose the delimiter and the
// column of every field.
//
// Besides address columns an assignment may hold these markers, resolved
// per record by the import: "@EmailType<n>" and "@Email<n>" (the type picks
// the column of the value: work addresses go to WEmail, others fill Email1
// then Email2), "@PhoneType<n>" and "@Phone<n>" (mobile, home, work, home
// fax and work fax pick MPhone, HPhone, WPhone, Fax and WFax),
// "@AddressType<n>" and "@Address<n>:<column>" (a work address fills the
// business columns, any other the home ones; the first address of each
// kind is kept), and
// "@BirthYear", "@BirthMonth", "@BirthDay" (one date in Appointment).

#include <QChar>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>

namespace vesk {

struct RecognisedHeader {
  QString program;         // "Google", "Outlook" or "Thunderbird"
  QChar delimiter;         // the one that splits the line into known names
  QStringList assignment;  // per field of the line: a column, a marker or "-"
};

// Looks at the first line of a file's text; nothing when it is no known header.
[[nodiscard]] std::optional<RecognisedHeader> RecogniseHeader(QStringView text);

// The column a phone type of a Google export stands for ("" when none).
[[nodiscard]] QString PhoneColumnOfType(const QString& type);

}  // namespace vesk
