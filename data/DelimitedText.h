#pragma once
// Reading delimited text files as address books write them: the encoding
// found from the bytes (TextEncoding.h) unless the caller names it, then records cut at
// the delimiter with RFC 4180 quotes: a field starting with a quote runs to
// the closing quote, holds delimiters and line breaks, and "" stands for one
// quote. Line ends are CR LF, LF or a lone CR. As the program always read
// its own files, a delimiter at the very end of a line adds no empty field.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>
#include <optional>

#include "data/TextEncoding.h"

namespace vesk {

struct TextField {
  QString text;
  bool quoted = false;  // read literally: no "%" line-break rule
};

struct TextRecord {
  qsizetype line = 1;  // the file line the record starts on, from 1
  QList<TextField> fields;
};

// Every record of `text`; an empty line is a record without fields; the end
// of the text after a last line break makes none.
[[nodiscard]] QList<TextRecord> SplitRecords(QStringView text, QChar delimiter);

}  // namespace vesk
