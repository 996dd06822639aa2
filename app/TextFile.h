#pragma once
// Whole-file text access shared by the settings, language, message and log
// files: read in one go, written through a temporary file that replaces the
// old one only once it is complete, so a crash never leaves half a file.

#include <QString>
#include <QStringList>
#include <optional>

namespace vesk {

// The file's text, or nothing when it cannot be read. UTF-8 is expected; a
// file that is not valid UTF-8 (written by an older 8-bit setup) is read as
// Latin-1 so that its accented letters survive.
[[nodiscard]] std::optional<QString> ReadTextFile(const QString& path);

// Splits text at LF or CR LF; a final line end does not start another line.
[[nodiscard]] QStringList SplitLines(const QString& text);

// Replaces `path` with `text` in UTF-8; false when the file cannot be written.
[[nodiscard]] bool WriteTextFile(const QString& path, const QString& text);

}  // namespace vesk
