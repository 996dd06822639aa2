#pragma once
// Reading delimited text files as address books write them: the encoding
// found from the bytes (UTF-8 with or without byte-order mark, UTF-16 with
// one, else Windows-1252) unless the caller names it, then records cut at
// the delimiter with RFC 4180 quotes: a field starting with a quote runs to
// the closing quote, holds delimiters and line breaks, and "" stands for one
// quote. Line ends are CR LF, LF or a lone CR. As the program always read
// its own files, a delimiter at the very end of a line adds no empty field.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>
#include <optional>

namespace vesk {

enum class TextEncoding { Utf8, Utf16LE, Utf16BE, Windows1252 };

[[nodiscard]] TextEncoding DetectEncoding(const QByteArray& bytes);
// The text of `bytes` in `encoding`, without a byte-order mark.
[[nodiscard]] QString DecodeText(const QByteArray& bytes, TextEncoding encoding);
// "utf-8", "utf-16", "utf-16le", "utf-16be", "windows-1252", "cp1252",
// "latin1" in any case; nothing for other names.
[[nodiscard]] std::optional<TextEncoding> EncodingNamed(const QString& name);
[[nodiscard]] QString EncodingName(TextEncoding encoding);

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
