#pragma once
// Whole-file text access shared by the settings, language, message and log
// files: read in one go, written through a temporary file that replaces the
// old one only once it is complete, so a crash never leaves half a file.

#include <QString>
#include <QStringList>
#include <optional>

namespace vesk {

// The file's text, or nothing when it cannot be read. UTF-8 is expected. A
// file none of whose lines reads as UTF-8 beyond plain ASCII was written by
// an older 8-bit setup and is read as Latin-1, so that its accented letters
// survive. In a UTF-8 file, a line that is not valid UTF-8 is damaged: it
// keeps its place, with U+FFFD where its bad bytes were, and every other line
// reads as written.
[[nodiscard]] std::optional<QString> ReadTextFile(const QString& path);

// Whether `text` holds bytes of a damaged line (see ReadTextFile).
[[nodiscard]] bool IsDamagedText(QStringView text);

// Splits text at LF or CR LF; a final line end does not start another line.
[[nodiscard]] QStringList SplitLines(const QString& text);

// Replaces `path` with `text` in UTF-8; false when the file cannot be written.
[[nodiscard]] bool WriteTextFile(const QString& path, const QString& text);

}  // namespace vesk
