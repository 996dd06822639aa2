// Fuzz target: the input is a delimited text file as another program may
// have written it. It is decoded as found (and as each encoding), cut into
// records at each delimiter, its header looked up and every record
// converted as an import would, with markers and collectors assigned.
// Values written by the export must split back into the same fields.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <QByteArray>

#include "data/DelimitedText.h"
#include "data/KnownHeaders.h"
#include "data/TextExport.h"
#include "data/TextImport.h"

namespace {

using namespace vesk;

TFieldDefs ImportColumns() {
  TFieldDefs defs;
  defs.Add("ZIndex", ftAutoInc);
  defs.Add("LName", ftString, 40);
  defs.Add("Address", ftString, 100);
  defs.Add("MAddress", ftMemo);
  defs.Add("Appointment", ftDate);
  defs.Add("Marked", ftBoolean);
  defs.Add("Days", ftInteger);
  defs.Add("Comment", ftMemo);
  defs.Add("Email1", ftString, 45);
  defs.Add("Email2", ftString, 45);
  defs.Add("WEmail", ftString, 45);
  defs.Add("HPhone", ftString, 20);
  defs.Add("MPhone", ftString, 20);
  return defs;
}

// What the export writes must read back field for field.
void CheckRoundTrip(const TextRecord& record, QChar delimiter) {
  QStringList values;
  for (const TextField& field : record.fields) values.append(field.text);
  // A last empty field is not written back by the rule that drops it.
  if (values.isEmpty() || values.last().isEmpty()) return;
  TextExportOptions options;
  options.delimiter = delimiter;
  const QList<TextRecord> back = SplitRecords(ExportLine(values, options), delimiter);
  if (back.size() != 1 || back.first().fields.size() != values.size()) std::abort();
  for (qsizetype i = 0; i < values.size(); ++i)
    if (back.first().fields[i].text != values[i]) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const TFieldDefs columns = ImportColumns();
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const QString text = DecodeText(bytes, DetectEncoding(bytes));
  for (const TextEncoding other : {TextEncoding::Utf16LE, TextEncoding::Utf16BE, TextEncoding::Windows1252})
    (void)DecodeText(bytes, other);

  TextImportPlan plan;
  plan.assignment = {"LName", "Address", "Appointment", "Marked", "Days", "Comment", "@Email1", "@EmailType1",
                     "@Phone1", "@PhoneType1", "@BirthYear", "@BirthMonth", "@BirthDay", "Address", "MAddress"};
  if (const auto header = RecogniseHeader(text)) {
    plan.assignment = header->assignment;
    plan.skipFirstRecord = true;
  }
  for (const QChar delimiter : {QChar(u'\t'), QChar(u','), QChar(u';')}) {
    plan.delimiter = delimiter;
    const QList<TextRecord> records = SplitRecords(text, delimiter);
    (void)CountFields(records);
    const PreparedImport prepared = PrepareImport(records, plan, columns);
    (void)PreviewOf(prepared, columns);
    for (const TextRecord& record : records) CheckRoundTrip(record, delimiter);
  }
  return 0;
}
