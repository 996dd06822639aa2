#pragma once
// The encodings of a card's values: the backslash escapes of text values,
// quoted-printable bytes, and the character sets older cards name.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <string>
#include <string_view>

namespace vesk {

// UTF-8 `value` with every backslash, semicolon and comma behind a
// backslash and every line break (CR LF, CR or LF) as backslash-n (the
// characters escaped are ASCII, so the bytes of other characters pass).
[[nodiscard]] std::string EscapeCardText(std::string_view value);
// Reverses the escapes: \\ \; \, \: and \n or \N; a backslash before any
// other character stays, with that character.
[[nodiscard]] QString UnescapeCardText(QStringView value);
// The parts of a structured value between the separators that no backslash
// escapes, each still escaped. An empty value gives one empty part.
[[nodiscard]] QList<QStringView> SplitCardValue(QStringView value, QChar separator);

// Quoted-printable: "=XY" is the byte 0xXY; an "=" without two hex digits
// after it stays as it is (soft line breaks were joined before).
[[nodiscard]] QByteArray DecodeQuotedPrintable(QByteArrayView encoded);

// Whether the whole of `bytes` is valid UTF-8.
[[nodiscard]] bool IsValidUtf8(QByteArrayView bytes);
// `bytes` in the character set `charset` (a CHARSET parameter, any case):
// UTF-8; ISO-8859-1, Latin-1 and Windows-1252 alike as Windows-1252 (which
// only adds printable characters where ISO-8859-1 has controls); another
// set Qt knows; else, and when `charset` is empty, as `fallback`.
enum class CardCharset { Utf8, Windows1252 };
[[nodiscard]] QString DecodeCardBytes(QByteArrayView bytes, QByteArrayView charset, CardCharset fallback);

}  // namespace vesk
