#include "data/DelimitedText.h"

namespace vesk {
namespace {

bool IsLineEnd(QChar c) { return c == u'\r' || c == u'\n'; }

}  // namespace

QList<TextRecord> SplitRecords(QStringView text, QChar delimiter) {
  QList<TextRecord> records;
  const qsizetype size = text.size();
  qsizetype at = 0;
  qsizetype line = 1;
  // Steps over the line end at `at`, counting the line.
  const auto skipLineEnd = [&] {
    if (text[at] == u'\r' && at + 1 < size && text[at + 1] == u'\n') ++at;
    ++at;
    ++line;
  };
  while (at < size) {
    TextRecord record;
    record.line = line;
    bool lineDone = false;
    if (IsLineEnd(text[at])) {  // an empty line
      skipLineEnd();
      records.append(std::move(record));
      continue;
    }
    while (!lineDone) {
      TextField field;
      if (at < size && text[at] == u'"') {
        field.quoted = true;
        ++at;
        while (at < size) {
          const QChar c = text[at];
          if (c == u'"') {
            if (at + 1 < size && text[at + 1] == u'"') {
              field.text += u'"';
              at += 2;
              continue;
            }
            ++at;
            break;
          }
          if (c == u'\n' || (c == u'\r' && !(at + 1 < size && text[at + 1] == u'\n'))) ++line;
          field.text += c;
          ++at;
        }
      }
      // Unquoted text, or what follows a closing quote up to the delimiter.
      const qsizetype start = at;
      while (at < size && text[at] != delimiter && !IsLineEnd(text[at])) ++at;
      field.text += text.mid(start, at - start);
      if (at < size && text[at] == delimiter) {
        ++at;
        record.fields.append(std::move(field));
        // A delimiter ending the line adds no empty field.
        if (at >= size || IsLineEnd(text[at])) lineDone = true;
      } else {
        record.fields.append(std::move(field));
        lineDone = true;
      }
    }
    if (at < size) skipLineEnd();
    records.append(std::move(record));
  }
  return records;
}

}  // namespace vesk
