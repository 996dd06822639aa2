#pragma once
// The encodings of text files other programs write: UTF-8 with or without a
// byte-order mark, UTF-16 with one, else Windows-1252, the single-byte
// encoding older address books use.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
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

// Windows-1252 text; the five codes it leaves undefined keep their Latin-1
// control characters.
[[nodiscard]] QString DecodeWindows1252(QByteArrayView bytes);

}  // namespace vesk
